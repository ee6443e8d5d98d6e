// Lookups over the generated font tables: glyph names, a Type 1 program's built-in encoding, the
// standard-font widths and the Cambria glyph indexes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/pdf/fonts/encoding_tables.h"

namespace brevora::pdf {

using Encoding = std::array<char32_t, 256>;  // 0: empty entry

namespace font {
// A glyph name to its character (uniXXXX, uXXXX[XX], suffixes after "." cut, one-character names).
std::optional<char32_t> glyph_to_char(std::string_view name);
// "g12" / "a7": a bare glyph index.
std::optional<uint16_t> bare_index(std::string_view name);
// A Type3 glyph named by its character code in decimal, alone or after "c", "g", "cid" or "a" ("80",
// "c80", "g80", "cid80", "a80"): that code's character; none for other names and for control codes.
std::optional<char32_t> decimal_code(std::string_view name);
// Whether the name is decimal digits alone.
bool all_digits(std::string_view name);
// "G50", "x50": a code in two hex digits after "G" or "x", as some producers name every glyph of a
// Type3 font: that code's character; none for other names and for control codes.
std::optional<char32_t> hex_pair_code(std::string_view name);
// Whether the name has that shape, whatever its code.
bool hex_pair_name(std::string_view name);
}  // namespace font

namespace encoding_tables {
Encoding to_encoding(const std::array<uint16_t, 256>& table);
}

namespace type1 {
// The clear text read: up to "eexec", and no more than this.
inline constexpr size_t CLEAR_TEXT_MAX = 64000;
// The /Encoding array of a Type 1 program's clear text; none for StandardEncoding or no entries.
// The program's first CLEAR_TEXT_MAX + 5 bytes ("eexec" starting at the last place read) are all
// it reads.
std::optional<Encoding> builtin_encoding(std::string_view program);
}

namespace base14 {
struct Fixed {
    uint16_t width;
};
using Table = std::span<const encoding_tables::Width>;
using Widths = std::variant<std::monostate, Fixed, Table>;
Widths widths_for(std::string_view base_name);
std::optional<uint16_t> lookup(Table t, char32_t c);
}  // namespace base14

namespace cambria {
std::optional<std::vector<std::pair<uint32_t, char32_t>>> resolve(
    std::string_view base_name, const std::vector<std::pair<uint32_t, uint16_t>>& pending,
    const std::unordered_map<uint32_t, float>& widths);
}

}  // namespace brevora::pdf
