// The header vote and the names of columns.
#include <algorithm>

#include <fmt/format.h>

#include "formats/csv/chunker.h"
#include "codecs/unicode.h"

namespace brevora::csv {

namespace {

// Drops the prefix and reports whether it was there. substr stops at the end of s, so a text
// shorter than the prefix just compares unequal.
bool eat(std::string_view& s, std::string_view prefix) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only a is folded, and only its ASCII letters, so b must be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A whole decimal floating-point number, or inf, infinity, nan, each with an optional sign.
bool is_float_text(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (iequals(s, "inf") || iequals(s, "infinity") || iequals(s, "nan")) return true;
    size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "e5" do not.
    if (int_digits == 0 && frac_digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Text left over fails the whole: "12abc" stops at 2 of 5.
    return i == s.size();
}

}  // namespace

// Signs and currency marks are dropped in any order and number: "-$1,234.50%" loses "-" and "$",
// then its comma, then "%", and "1234.50" passes.
bool looks_numeric(std::string_view cell) {
    std::string_view s = unicode::trim(cell);
    while (eat(s, "$") || eat(s, "+") || eat(s, "-") || eat(s, "\xE2\x82\xAC") || eat(s, "\xC2\xA3")) {
    }
    std::string rest;
    rest.reserve(s.size());
    for (char c : s)
        if (c != ',') rest.push_back(c);
    if (rest.empty()) return false;
    while (!rest.empty() && rest.back() == '%') rest.pop_back();
    return is_float_text(rest);
}

// Each column with sample values votes 1 for a header or -1 against, and only a positive sum wins.
// For "name,age" over "Anna,31" and "Bob,40", the first column votes -1, as its median length 4 is
// also that of "name"; the second votes 1, as its values are numbers and "age" is not. The tie
// means no header.
bool first_row_is_header(const CellRow& first, const std::vector<CellRow>& rows) {
    if (first.empty() || rows.empty()) return false;
    for (auto c : first)
        if (unicode::is_blank(c)) return false;
    if (std::all_of(first.begin(), first.end(), [](std::string_view c) { return looks_numeric(c); })) return false;
    const size_t sample = std::min(VOTE_SAMPLE, rows.size());
    int32_t sum = 0;
    std::vector<size_t> lengths;
    for (size_t j = 0; j < first.size(); ++j) {
        size_t values = 0, numeric = 0;
        lengths.clear();
        for (size_t r = 0; r < sample; ++r) {
            // Rows may be shorter than the first record; a cell they lack counts neither as a
            // value nor as a length.
            if (j >= rows[r].size()) continue;
            ++values;
            if (looks_numeric(rows[r][j])) ++numeric;
            lengths.push_back(unicode::char_count(unicode::trim(rows[r][j])));
        }
        if (values == 0) continue;
        // Needs more than half: 1 number in 2 values leaves the column to the length test.
        if (2 * numeric > values) {
            sum += looks_numeric(first[j]) ? -1 : 1;
            continue;
        }
        std::sort(lengths.begin(), lengths.end());
        // With an even count this is the upper middle one: lengths 3 and 4 give 4.
        const size_t median = lengths[lengths.size() / 2];
        sum += unicode::char_count(unicode::trim(first[j])) == median ? -1 : 1;
    }
    return sum > 0;
}

std::vector<std::string> synthetic_headers(size_t n) { return normalize_headers({}, n); }

std::vector<std::string> normalize_headers(std::vector<std::string> names, size_t n) {
    if (names.size() < n) names.reserve(n);
    // One name and n = 3 add "Column 2" and "Column 3".
    for (size_t k = names.size() + 1; k <= n; ++k) names.push_back(fmt::format("Column {}", k));
    return names;
}

}  // namespace brevora::csv
