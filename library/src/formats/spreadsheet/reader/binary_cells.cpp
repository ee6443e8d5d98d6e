/*
 * Appends cell text in two encodings to a UTF-8 string the caller owns, leaving what it already
 * holds in place. Both functions take the ASCII case first and convert only what lies beyond it.
 */
#include "formats/spreadsheet/reader/binary_cells.h"

#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace brevora::spreadsheet::reader::binary {

void append_utf16le(std::string_view units, std::string& out) {
    // Plain ASCII, the common case, needs no decoder.
    bool ascii = units.size() % 2 == 0;
    // An odd length has already cleared `ascii`, so units[i + 1] stays in range.
    for (size_t i = 0; ascii && i < units.size(); i += 2)
        ascii = static_cast<unsigned char>(units[i]) < 0x80 && units[i + 1] == 0;
    if (!ascii) {
        out += encoding::decode_utf16(units, false);
        return;
    }
    out.reserve(out.size() + units.size() / 2);
    for (size_t i = 0; i < units.size(); i += 2) out.push_back(units[i]);
}

void append_latin1(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    size_t from = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes wait to be copied as one run; 0xE9 flushes the run before it, then goes out
        // as C3 A9.
        if (u < 0x80) continue;
        out.append(bytes.data() + from, i - from);
        unicode::append_utf8(out, u);
        from = i + 1;
    }
    out.append(bytes.data() + from, bytes.size() - from);
}

}  // namespace brevora::spreadsheet::reader::binary
