// Characters of the symbol fonts (Symbol, Webdings, Wingdings 1-3, Zapf Dingbats) in Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora::docx {

// The character the font shows for the code's low eight bits; none for another font or a code
// the font's table does not hold.
std::optional<char32_t> sym_lookup(std::string_view font, uint32_t code);

}  // namespace brevora::docx
