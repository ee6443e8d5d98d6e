/*
 * Splits a cell reference into letters, summed into a column here, and a remainder that
 * parse_unsigned turns into the row. Malformed input comes back as nullopt, while a row past the
 * sheet's end is returned as it is, for the caller to check.
 */
#include "formats/spreadsheet/reader/cell_ref.h"

namespace brevora::spreadsheet::reader {

std::optional<uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // v * 10 + d would pass UINT64_MAX (constants: no division per digit)
        if (v > UINT64_MAX / 10 || (v == UINT64_MAX / 10 && d > UINT64_MAX % 10)) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::pair<uint64_t, uint32_t>> parse_cell_ref(std::string_view text) {
    size_t n = 0;
    uint64_t v = 0;
    while (n < text.size() && ((text[n] >= 'A' && text[n] <= 'Z') || (text[n] >= 'a' && text[n] <= 'z'))) {
        char c = text[n];
        uint64_t d = static_cast<uint64_t>((c >= 'a' ? c - 'a' : c - 'A') + 1);
        // Letters count from 1, so "AB" gives 1 * 26 + 2 = 28, column 27. Once past the limit v
        // stops growing, so a long run of letters can't overflow it.
        if (v <= MAX_SHEET_COL + 1) v = v * 26 + d;  // past XFD the exact value no longer matters
        ++n;
    }
    std::string_view rest = text.substr(n);
    if (n == 0 || rest.empty()) return std::nullopt;
    auto parsed = parse_unsigned(rest);
    if (!parsed) return std::nullopt;
    const uint64_t row = *parsed;
    uint32_t col = v > MAX_SHEET_COL + 1 ? MAX_SHEET_COL + 1 : static_cast<uint32_t>(v - 1);
    // v is at least 1 here because n > 0, so v - 1 can't wrap.
    return std::make_pair(row == 0 ? 0 : row - 1, col);
}

}  // namespace brevora::spreadsheet::reader
