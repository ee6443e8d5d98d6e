// A1 cell references as workbooks write them (no "$", no sheet): the one parser the reader and
// the spreadsheet modes share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace brevora::spreadsheet::reader {

// 0-based (row, column). The letters are the longest ASCII-letter prefix, read in bijective base
// 26; a column past XFD is 16,384 (so callers can refuse it). The rest is an unsigned decimal with
// an optional leading "+"; row 0 and row 1 both give 0. Nothing for an empty part, other
// characters, or a number beyond 64 bits.
std::optional<std::pair<uint64_t, uint32_t>> parse_cell_ref(std::string_view text);

// An unsigned decimal number with an optional leading "+" (not a lone "+"), within 64 bits.
std::optional<uint64_t> parse_unsigned(std::string_view text);

// The last row and column of a sheet (XFD1048576).
inline constexpr uint64_t MAX_SHEET_ROW = 1'048'575;
inline constexpr uint32_t MAX_SHEET_COL = 16'383;

}  // namespace brevora::spreadsheet::reader
