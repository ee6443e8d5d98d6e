/*
 * Finds the Unicode character for a symbol font's code: the font name selects a table, and a
 * binary search on the code's low byte selects the entry.
 */
#include "formats/docx/sym_table.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "base/ascii.h"
#include "formats/docx/xml_text.h"
#include "codecs/unicode.h"

namespace brevora::docx {

namespace {

struct SymPair {
    uint8_t code;
    char32_t ch;
};

#include "formats/docx/sym_table.inc"

std::span<const SymPair> table_for(std::string_view font) {
    // Trimmed and lowercased, so " Wingdings 2" still finds its table.
    const std::string name = ascii_lower(unicode::trim(font));
    if (name == "symbol") return SYMBOL;
    if (name == "webdings") return WEBDINGS;
    if (name == "wingdings") return WINGDINGS;
    if (name == "wingdings 2") return WINGDINGS2;
    if (name == "wingdings 3") return WINGDINGS3;
    if (name == "zapfdingbats" || name == "zapf dingbats") return ZAPF_DINGBATS;
    return {};
}

}  // namespace

std::optional<char32_t> sym_lookup(std::string_view font, uint32_t code) {
    std::span<const SymPair> table = table_for(font);
    // A code such as 0xF0B7 is looked up as 0xB7.
    const uint8_t byte = static_cast<uint8_t>(code & 0xFF);
    // Needs the table in ascending code order; an unknown font gives an empty span and so no
    // character.
    auto it = std::lower_bound(table.begin(), table.end(), byte,
                               [](const SymPair& p, uint8_t b) { return p.code < b; });
    if (it == table.end() || it->code != byte) return std::nullopt;
    return it->ch;
}

}  // namespace brevora::docx
