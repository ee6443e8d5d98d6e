// Text helpers of the OOXML and OpenDocument cell readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codecs/byte_scan.h"
#include "codecs/xml_reader.h"


namespace brevora::spreadsheet::reader {

// Appends a Text, CData or Reference event's text (references resolved) to `out`.
void append_event_text(const xml::Event& ev, std::string& out);

// Decodes OOXML "_xHHHH_" escapes (UTF-16 code units; a surrogate pair spans two escapes; an
// unpaired surrogate becomes U+FFFD) in place.
void decode_x_escapes(std::string& text);

// Replaces malformed UTF-8 with U+FFFD (valid text is left alone).
void make_valid_utf8(std::string& text);
// Appends `text` to `out`, malformed UTF-8 replaced as make_valid_utf8 does.
void append_valid_utf8(std::string_view text, std::string& out);

// Tag and attribute names on the per-cell path, compared a word at a time without a library call.
template <size_t N>
inline bool is_name(std::string_view name, const char (&want)[N]) {
    constexpr size_t n = N - 1;
    if (name.size() != n) return false;
    const char* a = name.data();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, want + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i)
        if (a[i] != want[i]) return false;
    return true;
}

// xml::local_name without the library search: cell tags and attributes have short local names.
inline std::string_view local_part(std::string_view qname) {
    const char* const b = qname.data();
    const char* const p = after_last(b, b + qname.size(), ':');
    return std::string_view(p, qname.size() - static_cast<size_t>(p - b));
}

}  // namespace brevora::spreadsheet::reader
