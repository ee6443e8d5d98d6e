// Right-to-left text laid out on a page: from the order in which its pieces stand on a line, left
// to right, to the order in which they are read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace brevora::bidi {

enum class Strong : uint8_t { none, left_to_right, right_to_left };

// The strong direction of a code point (Hebrew and Arabic letters are right to left, Latin ones
// left to right; digits, punctuation and spaces have none).
Strong strong_of(char32_t c);

// The reading order of pieces standing on a line from left to right, each given by one code point
// (a glyph's first letter, or a space): `result[k]` is the index in `visual` of the k-th piece
// read. `right_to_left` is the line's own direction. Runs of left-to-right letters and digits keep
// their left-to-right order within right-to-left text. A piece moves whole, so a glyph showing
// several characters keeps their order.
std::vector<uint32_t> reading_order(std::u32string_view visual, bool right_to_left);

}  // namespace brevora::bidi
