// TrueType font programs, as a PDF embeds them in a FontFile2 stream: the text each glyph shows,
// read back from the program's own character map and glyph names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevora::pdf::truetype {

// Each glyph index's text: the least character the program's Unicode (or else Mac Roman) `cmap`
// subtable maps to it, else its name in the `post` table. Glyphs with neither are absent. Every
// read is bounded by the program; nothing is returned for a program that cannot be read.
std::unordered_map<uint16_t, std::string> glyph_texts(std::string_view program);

}  // namespace brevora::pdf::truetype
