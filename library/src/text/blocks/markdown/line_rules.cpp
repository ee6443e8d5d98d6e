/*
 * Classifies single Markdown lines by their marker bytes and takes list markers off. The functions
 * keep no state and look at one line only, so a meaning that depends on neighbouring lines is left
 * to the caller. The rule and list tests first try to reject on the raw first byte and trim only
 * when that settles nothing. One numbered-marker scan serves both the list test and the marker
 * removal, which then apply different conditions to what follows it.
 */
#include "text/blocks/markdown/line_rules.h"

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::markdown {

namespace {

// True for an empty view, so callers check the length first.
bool all_of_char(std::string_view s, char c) {
    for (char x : s)
        if (x != c) return false;
    return true;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
        if (s.starts_with(p)) return true;
    return false;
}

// Byte length of a numbered marker ("12." or "3)") at the start of `s`, or 0 when there is none.
size_t numbered_marker_len(std::string_view s) {
    size_t digits = text::leading_digits(s).size();
    // The size test also keeps s[digits] in range. "12." gives 3, while "12" and "12345." give 0.
    if (digits < 1 || digits > 4 || digits >= s.size()) return 0;
    char c = s[digits];
    return (c == '.' || c == ')') ? digits + 1 : 0;
}

// The first byte of the line's trimmed text when the line's own first byte is it (plain ASCII,
// not white space), else 0: the line rules below rule most lines out by it without trimming.
char plain_first(std::string_view line) {
    if (line.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(line.front());
    // A byte from 0x80 up may begin a multi-byte white space character, so it yields 0, meaning
    // undecided, and the caller has to trim.
    return (c < 0x80 && c != ' ' && (c < 0x09 || c > 0x0D)) ? static_cast<char>(c) : 0;
}

}  // namespace

bool is_atx_heading(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && line[n] == '#') ++n;
    return n >= 1 && n <= 6 && n < line.size() && line[n] == ' ';
}

bool is_horizontal_rule(std::string_view line) {
    if (char c = plain_first(line); c && c != '-' && c != '*' && c != '_') return false;
    std::string_view t = unicode::trim(line);
    if (t.size() < 3) return false;
    return all_of_char(t, '-') || all_of_char(t, '*') || all_of_char(t, '_');
}

bool is_setext_underline(std::string_view line) {
    std::string_view t = unicode::trim(line);
    if (t.size() < 3) return false;
    // "---" passes here and in is_horizontal_rule, so the caller must decide between them from
    // context.
    return all_of_char(t, '=') || all_of_char(t, '-');
}

bool is_list_item_line(std::string_view line) {
    if (char c = plain_first(line); c && c != '-' && c != '*' && c != '+' && c != '[' && (c < '0' || c > '9'))
        return false;
    std::string_view t = unicode::trim(line);
    // Every marker starts with one of these: most lines are ruled out by their first byte.
    if (t.empty()) return false;
    const char c = t.front();
    if (c != '-' && c != '*' && c != '+' && c != '[' && (c < '0' || c > '9')) return false;
    // Trimming has already cut a bare "- " down to "-", so a match here implies text after the
    // marker.
    if (t.size() > 1 && starts_with_any(t, {"- ", "* ", "+ "})) return true;
    if (t.size() > 3 && starts_with_any(t, {"[x] ", "[X] ", "[ ] "})) return true;
    size_t m = numbered_marker_len(t);
    // "3.14" counts as an item (m is 2, size 4), but "12." alone does not.
    return m > 0 && t.size() > m;
}

bool looks_like_table_row(std::string_view line) {
    if (line.find('|') == std::string_view::npos) return false;
    size_t non_empty = 0;
    // Stays false for "[A](#a) | [B](#b)", which has two non-empty cells yet is a line of in-page
    // links.
    bool plain_cell = false;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        // Outer bars produce empty cells that are not counted: "| a | b |" splits into four cells,
        // two of them non-empty.
        std::string_view cell = unicode::trim(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (!cell.empty()) {
            ++non_empty;
            // A cell that is an in-page link ("[Intro](#intro)") does not make the line a row.
            if (cell[0] != '[' || (cell.find(']') != std::string_view::npos &&
                                   cell.find("](#") == std::string_view::npos))
                plain_cell = true;
        }
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return non_empty >= 2 && plain_cell;
}

bool is_delimiter_row(std::string_view line) {
    std::string_view t = unicode::trim(line);
    while (!t.empty() && t.front() == '|') t.remove_prefix(1);
    while (!t.empty() && t.back() == '|') t.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        size_t bar = t.find('|', start);
        std::string_view cell = unicode::trim(t.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (cell.empty() || cell.find_first_not_of("-:") != std::string_view::npos ||
            cell.find('-') == std::string_view::npos)
            return false;
        // One valid cell is enough, so a plain "---" is accepted too; a line of bars alone fails
        // on its empty cell.
        if (bar == std::string_view::npos) return true;
        start = bar + 1;
    }
}

bool is_fence_line(std::string_view trimmed) { return trimmed.size() >= 3 && trimmed.starts_with("```"); }

size_t fence_length(std::string_view trimmed) {
    if (!is_fence_line(trimmed)) return 0;
    const size_t n = trimmed.find_first_not_of('`');
    return n == std::string_view::npos ? trimmed.size() : n;
}

std::string_view strip_list_prefix(std::string_view line) {
    std::string_view s = unicode::trim_start(line);
    // Only one marker is removed: "- [x] done" becomes "[x] done". The end is not trimmed here, so
    // a bare "- " matches and gives an empty view.
    if (s.size() > 1 && starts_with_any(s, {"- ", "* ", "+ "})) return unicode::trim_start(s.substr(2));
    if (s.size() > 3 && starts_with_any(s, {"[x] ", "[X] ", "[ ] "})) return unicode::trim_start(s.substr(4));
    size_t m = numbered_marker_len(s);
    // Requiring the space keeps "3.14" whole, although is_list_item_line accepts it.
    if (m > 0 && m < s.size() && s[m] == ' ') return unicode::trim_start(s.substr(m + 1));
    return s;
}

}  // namespace brevora::text::markdown
