#include "modes/section_pieces.h"

#include "platform/unicode.h"
#include "text/text_ops.h"

namespace brevora::modes::section {

std::vector<std::string> pack_at_blank_lines(std::string_view text, size_t limit, OversizeSegment oversize) {
    if (text.size() <= limit) return {std::string(unicode::trim(text))};

    std::vector<std::string> out;
    auto emit = [&out](std::string_view piece) {
        // A segment of blanks alone would make an empty record: such a piece is left out.
        piece = unicode::trim(piece);
        if (!piece.empty()) out.emplace_back(piece);
    };
    // The accumulator is always a run of whole segments, so it is a range of the text.
    size_t acc_start = 0, acc_end = 0;
    size_t pos = 0;
    for (;;) {
        size_t cut = text.find("\n\n", pos);
        size_t seg_end = cut == std::string_view::npos ? text.size() : cut;
        size_t seg_len = seg_end - pos;
        bool acc_empty = acc_end == acc_start;
        size_t candidate = acc_empty ? seg_len : (acc_end - acc_start) + 2 + seg_len;
        if (candidate <= limit) {
            if (acc_empty) acc_start = pos;
            acc_end = seg_end;
        } else if (oversize == OversizeSegment::KeepWhole) {
            if (!acc_empty) emit(text.substr(acc_start, acc_end - acc_start));
            acc_start = pos;
            acc_end = seg_end;
        } else {
            if (!acc_empty) emit(text.substr(acc_start, acc_end - acc_start));
            acc_start = acc_end = pos;
            if (seg_len <= limit) {
                acc_end = seg_end;
            } else {
                for (std::string& piece : shared::split_at_sentences(text.substr(pos, seg_len), limit))
                    if (!piece.empty()) out.push_back(std::move(piece));
            }
        }
        if (cut == std::string_view::npos) break;
        pos = cut + 2;
    }
    emit(text.substr(acc_start, acc_end - acc_start));
    if (out.empty()) out.emplace_back(unicode::trim(text));
    return out;
}

}  // namespace brevora::modes::section
