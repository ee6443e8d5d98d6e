// The font table: each font number with the encoding of its 8-bit text and its symbol flag.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "formats/rtf/encoding.h"

namespace brevora::rtf::fonts {

struct Font {
    encoding::Encoding encoding;  // of text written in this font
    bool symbol = false;          // symbol font: its 8-bit text and private-use characters are dropped
};

// Font number to font; a later entry with the same number replaces the earlier one.
using FontMap = std::unordered_map<int32_t, Font>;

// The number of an entry beginning "{\f" and digits (or "\f" and digits, an entry written without
// its group); nothing for "{\flomajor" or past 32 bits.
std::optional<int32_t> font_number(std::string_view entry);

// Reads the "{\fonttbl" group, its entries in groups or bare. A font without "\fcharset" takes
// `doc_encoding`.
FontMap parse(std::string_view doc, encoding::Encoding doc_encoding);

}  // namespace brevora::rtf::fonts
