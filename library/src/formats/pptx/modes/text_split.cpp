/*
 * Packs sentences greedily into one buffer, which is emitted once the next sentence no longer
 * fits. A sentence too long by itself goes through cut_down, which emits its heads and leaves the
 * tail in the buffer.
 */
#include "formats/pptx/modes/text_split.h"

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::pptx::text_split {

std::vector<std::string> split_large_text(std::string_view text, size_t max_len) {
    if (text.size() <= max_len) return {std::string(unicode::trim(text))};
    std::vector<std::string> out;
    auto emit = [&](std::string_view piece) {
        piece = unicode::trim(piece);
        if (!piece.empty()) out.emplace_back(piece);
    };
    // Cuts heads off `current` until it fits; views, not copies, so one huge sentence costs
    // linear time.
    auto cut_down = [&](std::string& current) {
        std::string_view rest = current;
        while (rest.size() > max_len) {
            // rest[bound] is the first byte left out, so bound steps back while that byte
            // continues a character: with max_len 10 and a two-byte character at bytes 9 and 10,
            // the cut falls at 9.
            size_t bound = max_len;
            while (bound > 0 && (static_cast<unsigned char>(rest[bound]) & 0xC0) == 0x80) --bound;
            size_t space = bound == 0 ? std::string_view::npos : rest.rfind(' ', bound - 1);
            size_t cut = space != std::string_view::npos ? space + 1 : bound;
            if (cut == 0) cut = std::min(rest.size(), unicode::seq_len(static_cast<unsigned char>(rest[0])));
            emit(rest.substr(0, cut));
            rest = unicode::trim(rest.substr(cut));
        }
        current = std::string(rest);
    };
    std::string current;
    for (const std::string& sentence : text::split_sentences(text)) {
        if (current.empty()) {
            current = sentence;
        } else if (current.size() + 1 + sentence.size() <= max_len) {
            current.push_back(' ');
            current.append(sentence);
            continue;
        } else {
            emit(current);
            current = sentence;
        }
        if (current.size() > max_len) cut_down(current);
    }
    emit(current);
    // Reached when every piece trimmed to nothing, so the caller gets at least one piece.
    if (out.empty()) out.emplace_back(unicode::trim(text));
    return out;
}

}  // namespace brevora::pptx::text_split
