// The stylesheet's heading styles: paragraph style number to heading level (0 to 6).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/rtf/encoding.h"

namespace brevora::rtf::styles {

// Only heading styles are entered; a later heading entry with the same number wins.
using StyleMap = std::unordered_map<int32_t, uint8_t>;

// A paragraph style entry ("{\s<n>...") that is a heading: by "\outlinelevel" 0 to 8 (levels 1 to
// 6), else by a name beginning with a heading word in one of several languages, optionally followed
// by a number (its value modulo 256, capped at 6). Nothing for any other entry.
std::optional<std::pair<int32_t, uint8_t>> parse_style(std::string_view entry, encoding::Encoding enc);

// Reads the "{\stylesheet" group.
StyleMap parse(std::string_view doc, encoding::Encoding doc_encoding);

}  // namespace brevora::rtf::styles
