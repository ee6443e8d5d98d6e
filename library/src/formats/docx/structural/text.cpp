/*
 * Cuts over-long text into trimmed pieces by byte size, either by packing whole sentences or by
 * sliding an overlapping window.
 */
#include "formats/docx/structural/text.h"

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::docx {

namespace {

// Moves an offset that falls inside a UTF-8 character back to its first byte, so that a cut never
// splits a character.
size_t char_start(std::string_view s, size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

std::vector<std::string> semantic_chunks(std::string_view text, size_t limit) {
    if (text.size() <= limit) return {std::string(unicode::trim(text))};
    std::vector<std::string_view> sentences;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '.' && c != '!' && c != '?') continue;
        std::string_view s = unicode::trim(text.substr(start, i + 1 - start));
        if (!s.empty()) sentences.push_back(s);
        start = i + 1;
    }
    std::string_view tail = unicode::trim(text.substr(start));
    if (!tail.empty()) sentences.push_back(tail);

    std::vector<std::string> out = text::pack_sentences(sentences, limit);
    // Guarantees at least one piece for the caller when packing yields none.
    if (out.empty()) out.emplace_back(unicode::trim(text));
    return out;
}

std::vector<std::string> recursive_char_chunks(std::string_view text, size_t size, size_t overlap) {
    std::vector<std::string> out;
    std::string_view rest = text;
    while (rest.size() > size) {
        size_t cut = char_start(rest, size);
        out.emplace_back(unicode::trim(rest.substr(0, cut)));
        // With size 700 and overlap 100, a cut at 700 starts the next window at 600.
        size_t back = cut >= overlap ? cut - overlap : 0;
        back = char_start(rest, back);
        std::string_view next = unicode::trim(rest.substr(back));
        // Stops when a step makes no progress, as with an overlap as large as the size; the loop
        // would otherwise never end.
        if (next.empty() || next.size() >= rest.size()) return out;
        rest = next;
    }
    out.emplace_back(rest);
    return out;
}

}  // namespace brevora::docx
