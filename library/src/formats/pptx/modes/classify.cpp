/*
 * Sorts a piece of slide text into a record kind from its bytes and line structure alone.
 * classify_chunk runs its tests in a fixed order and returns at the first that holds, so moving a
 * test changes results; length decides only when no other test has matched. The line and heading
 * tests trim their own input and share no state.
 */
#include "formats/pptx/modes/classify.h"

#include <string>
#include <vector>

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::pptx {

namespace {

// The words are views into text, which must outlive them. next_cp moves i past the code point, so
// at keeps its first byte and a word ends cleanly before a space of several bytes.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        size_t at = i;
        char32_t c = unicode::next_cp(text, i);
        if (unicode::is_white_space(c)) {
            if (start != std::string_view::npos) out.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) out.push_back(text.substr(start));
    return out;
}

bool starts_upper(std::string_view word) {
    size_t i = 0;
    return !word.empty() && unicode::is_uppercase(unicode::next_cp(word, i));
}

}  // namespace

bool is_bullet_line(std::string_view line) {
    std::string_view t = unicode::trim(line);
    // Trimming comes first, so a lone "- " shrinks to "-" and is no bullet.
    if (t.size() >= 2 && (t.starts_with("- ") || t.starts_with("* "))) return true;
    if (t.size() < 3) return false;
    for (std::string_view mark : {"\u2022", "\u25E6", "\u25AA", "\u25B8"})
        if (t.starts_with(mark)) return true;
    return false;
}

bool is_numbered_line(std::string_view line) {
    std::string_view t = unicode::trim(line);
    const size_t digits = text::leading_digits(t).size();
    // The last condition also keeps the index t[digits] below inside the text.
    if (digits < 1 || digits > 3 || digits >= t.size()) return false;
    if (t[digits] != '.' && t[digits] != ')') return false;
    // "1. a" has 4 - 1 = 3 bytes from the mark on and passes; "1.a" has 2 and fails.
    return t.size() - digits >= 3;
}

bool is_heading_style(std::string_view text) {
    std::string_view t = unicode::trim(text);
    const std::string letters = text::alphabetic_chars(t);
    if (letters.empty()) return false;
    if (letters.size() >= 2 && unicode::to_upper(letters) == letters) return true;
    if (t.ends_with(':')) return true;
    const std::vector<std::string_view> ws = words(t);
    // The size is in bytes and includes punctuation, and sentence marks are not tested for a
    // single word: "Goal" and "End." pass, "End" does not.
    if (ws.size() == 1) return starts_upper(ws[0]) && ws[0].size() >= 4;
    if (ws.size() > 7 || ws.empty()) return false;
    // "Our Main Goals" passes; "Goals For 2024" fails, as a digit is not uppercase.
    for (std::string_view w : ws)
        if (!starts_upper(w)) return false;
    return !(t.ends_with('.') || t.ends_with('!') || t.ends_with('?'));
}

RecordKind classify_chunk(std::string_view text) {
    if (text.empty()) return RecordKind::PlainParagraph;
    const std::vector<std::string_view> all = text::lines(text);
    for (std::string_view line : all)
        if (line.starts_with("Table:")) return RecordKind::Table;
    std::vector<std::string_view> non_blank;
    for (std::string_view line : all)
        if (!unicode::is_blank(line)) non_blank.push_back(line);
    // Without this check a text of blank lines alone would count as a list, since no line could
    // clear all_items.
    if (!non_blank.empty()) {
        bool all_items = true;
        for (std::string_view line : non_blank)
            if (!is_bullet_line(line) && !is_numbered_line(line)) {
                all_items = false;
                break;
            }
        if (all_items) return RecordKind::BulletList;
    }
    if (text.size() <= 200 && non_blank.size() <= 4) {
        std::string joined;
        for (size_t i = 0; i < non_blank.size(); ++i) {
            if (i) joined.push_back(' ');
            joined.append(non_blank[i]);
        }
        if (words(joined).size() <= 12 && is_heading_style(joined)) return RecordKind::Heading;
    }
    if (text.size() < 90) return RecordKind::ShortDisconnectedParagraph;
    if (text.size() <= 900) return RecordKind::PlainParagraph;
    return RecordKind::LongSingleParagraph;
}

}  // namespace brevora::pptx
