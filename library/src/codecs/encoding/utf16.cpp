// The WHATWG UTF-16LE / UTF-16BE decoders, and UTF-32 (without byte-order-mark handling).
//
// Errors, each one U+FFFD: a lead surrogate not followed by a trail surrogate (the code unit after
// it is then decoded on its own), a trail surrogate without a lead, and, at the end, a pending
// lead surrogate and/or an odd trailing byte (one U+FFFD for the two together, as in the
// standard's end-of-queue step).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "codecs/utf16_kernels.h"
#include "runtime/huge_pages.h"
#include "codecs/encoding/encoding.h"

namespace brevora::encoding {

namespace {

inline char* put_utf8(char* o, uint32_t cp) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

// Room for what `units` code units can make: an ASCII unit 1 byte, any other at most 3 (a
// surrogate pair: 4 bytes for 2 units; a pending lead that turns into U+FFFD was counted at 3),
// and at most one U+FFFD at the end. Counted first, so that mostly-ASCII text is not given three
// times its size to clear and fault in, then copied to shrink.
template <bool BigEndian>
size_t utf8_room(const unsigned char* p, size_t units) {
    const size_t other = utf16_units::count_non_ascii<BigEndian>(p, units);
    return units + 2 * other + 3;
}

template <bool BigEndian>
std::string decode_units(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t units = data.size() / 2;
    std::string out;
    const size_t room = utf8_room<BigEndian>(p, units);
    out.reserve(room);
    runtime::populate(out.data(), room);  // a large body's room is mapped at once, not a fault per page
    out.resize(room);
    char* const start = out.data();
    char* o = start;
    uint32_t lead = 0;  // pending lead surrogate, 0 when none
    for (size_t i = 0; i < units; ++i) {
        if (lead == 0) {
            i = utf16_units::pack_ascii<BigEndian>(p, i, units, o);
            if (i >= units) break;
        }
        uint32_t u = BigEndian ? (uint32_t{p[2 * i]} << 8) | p[2 * i + 1] : (uint32_t{p[2 * i + 1]} << 8) | p[2 * i];
        if (lead != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                o = put_utf8(o, 0x10000 + ((lead - 0xD800) << 10) + (u - 0xDC00));
                lead = 0;
                continue;
            }
            o = put_utf8(o, 0xFFFD);
            lead = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            lead = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            o = put_utf8(o, 0xFFFD);
        } else {
            o = put_utf8(o, u);
        }
    }
    if (lead != 0 || data.size() % 2 != 0) o = put_utf8(o, 0xFFFD);
    out.resize(static_cast<size_t>(o - start));
    // Mostly-ASCII text uses a third of the room reserved above; give the rest back.
    if (out.size() < out.capacity() / 2 && out.capacity() > 4096) out.shrink_to_fit();
    return out;
}

}  // namespace

std::string decode_utf16(std::string_view data, bool big_endian) {
    return big_endian ? decode_units<true>(data) : decode_units<false>(data);
}

std::string decode_utf32(std::string_view data, bool big_endian) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const size_t units = data.size() / 4;
    std::string out;
    out.resize(units * 4 + 3);  // a unit is at most 4 bytes of UTF-8; a cut unit at the end 3
    char* const start = out.data();
    char* o = start;
    for (size_t i = 0; i < units; ++i, p += 4) {
        const uint32_t u = big_endian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                                      : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        const bool scalar = u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
        o = put_utf8(o, scalar ? u : 0xFFFD);
    }
    if (data.size() % 4 != 0) o = put_utf8(o, 0xFFFD);
    out.resize(static_cast<size_t>(o - start));
    return out;
}

}  // namespace brevora::encoding
