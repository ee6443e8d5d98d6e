// TrueType font programs, as a PDF embeds them in a FontFile2 stream: the text each glyph shows,
// read back from the program's own character map and glyph names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevora::pdf::truetype {

// Each glyph index's text: the least character the program's Unicode (or else Mac Roman) `cmap`
// subtable maps to it, else its name in the `post` table. Glyphs with neither are absent. Every
// read is bounded by the program; nothing is returned for a program that cannot be read.
std::unordered_map<uint16_t, std::string> glyph_texts(std::string_view program);

// The characters of codes 0 to 255 of a symbolic simple font without an Encoding: each code's
// glyph through the program's (3,0) subtable (the code or F000 plus the code), else its (1,0), else
// its (3,1) one; the glyph's text from the program's Unicode subtable or its glyph names, else what
// the code means in that subtable (the Windows code page, Mac Roman, Unicode). 0 for a code no subtable maps; none when
// the program has none of the three subtables or maps no code.
std::optional<std::array<char32_t, 256>> symbolic_encoding(std::string_view program);

}  // namespace brevora::pdf::truetype
