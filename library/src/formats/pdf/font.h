// Fonts: a string's bytes to Unicode text and advance widths, one entry per character code, and
// the face's bold and italic flags. Composite (Type0) fonts have two-byte codes; every other font
// is read as a simple font with one-byte codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/pdf/font_tables.h"
#include "formats/pdf/objects.h"

namespace brevora::pdf {

struct Decoded {
    std::string text;  // possibly empty
    float width = 0;   // in units of the font size
    bool is_space = false;
};

struct Font {
    std::unordered_map<uint32_t, std::string> to_unicode;
    std::unordered_map<uint32_t, float> widths;
    Encoding encoding{};
    float default_width = 0.5f;
    float space_width = 0;  // of the code that shows a space, 0 when the font has none
    bool two_byte = false;
    bool bold = false;
    bool italic = false;

    // Never fails: whatever cannot be read stays empty or at its default.
    static Font from_dict(const Obj& dict);

    std::vector<Decoded> decode(std::string_view bytes) const;
    // The least gap, in units of the font size, that separates two words set in this font.
    float word_gap() const;
    Decoded decode_code(uint32_t code, bool is_space) const;
};

}  // namespace brevora::pdf
