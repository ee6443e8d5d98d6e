/*
 * Cuts an over-long text by giving text::pack_blank_line_runs two callbacks, one that stores each
 * packed range and one that may cut an oversize segment itself.
 */
#include "modes/section_pieces.h"

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::modes::section {

std::vector<std::string> pack_at_blank_lines(std::string_view text, size_t limit, OversizeSegment oversize) {
    // The size is measured before trimming: with limit 10, 8 letters and 4 trailing spaces make 12
    // bytes and go to the packer.
    if (text.size() <= limit) return {std::string(unicode::trim(text))};

    std::vector<std::string> out;
    auto emit = [&out](std::string_view piece) {
        // A segment of blanks alone would make an empty record: such a piece is left out.
        piece = unicode::trim(piece);
        if (!piece.empty()) out.emplace_back(piece);
    };
    text::pack_blank_line_runs(
        text, limit, [&](size_t begin, size_t end) { emit(text.substr(begin, end - begin)); },
        [&](size_t begin, size_t end) {
            if (oversize == OversizeSegment::KeepWhole) return false;
            for (std::string& piece : text::split_at_sentences(text.substr(begin, end - begin), limit))
                if (!piece.empty()) out.push_back(std::move(piece));
            return true;
        });
    // Blank text over the limit ends here, giving one empty string.
    if (out.empty()) out.emplace_back(unicode::trim(text));
    return out;
}

}  // namespace brevora::modes::section
