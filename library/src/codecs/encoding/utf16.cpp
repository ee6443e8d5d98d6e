// The WHATWG UTF-16LE / UTF-16BE decoders (without byte-order-mark handling).
//
// Errors, each one U+FFFD: a lead surrogate not followed by a trail surrogate (the code unit after
// it is then decoded on its own), a trail surrogate without a lead, and, at the end, a pending
// lead surrogate and/or an odd trailing byte (one U+FFFD for the two together, as in the
// standard's end-of-queue step).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The high and low bytes of a unit that is not ASCII, in each 16-bit lane of four units read
// as one little-endian word.
template <bool BigEndian>
constexpr uint64_t NOT_ASCII = BigEndian ? 0x80FF80FF80FF80FFULL : 0xFF80FF80FF80FF80ULL;

// Room for what `units` code units can make: an ASCII unit 1 byte, any other at most 3 (a
// surrogate pair: 4 bytes for 2 units; a pending lead that turns into U+FFFD was counted at 3),
// and at most one U+FFFD at the end. Counted first, so that mostly-ASCII text is not given three
// times its size to clear and fault in, then copied to shrink.
template <bool BigEndian>
size_t utf8_room(const unsigned char* p, size_t units) {
    size_t other = 0;  // units that are not ASCII
    size_t k = 0;
#if defined(__SSE2__)
    // Eight units at once: a lane is all ones (-1) after masking and comparing with zero when its
    // unit is ASCII; the lanes are counted in 16 bits, summed before they could overflow.
    const __m128i mask = _mm_set1_epi64x(static_cast<long long>(NOT_ASCII<BigEndian>));
    while (k + 8 <= units) {
        const size_t start = k, end = std::min(units - (units - k) % 8, k + size_t{8} * 32767);
        __m128i ascii = _mm_setzero_si128();
        for (; k < end; k += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * k));
            ascii = _mm_add_epi16(ascii, _mm_cmpeq_epi16(_mm_and_si128(w, mask), _mm_setzero_si128()));
        }
        alignas(16) uint16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_sub_epi16(_mm_setzero_si128(), ascii));
        size_t seen = 0;
        for (uint16_t n : lanes) seen += n;
        other += (end - start) - seen;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        // Four units at once: a lane is non-zero after masking when its unit is not ASCII.
        constexpr uint64_t LOW15 = 0x7FFF7FFF7FFF7FFFULL, TOP = 0x8000800080008000ULL;
        for (; k + 4 <= units; k += 4) {
            uint64_t w;
            std::memcpy(&w, p + 2 * k, 8);
            const uint64_t t = w & NOT_ASCII<BigEndian>;
            const uint64_t top = (((t & LOW15) + LOW15) | t) & TOP;
            other += static_cast<size_t>(((top >> 15) * 0x0001000100010001ULL) >> 48);  // lanes summed
        }
    }
    for (; k < units; ++k) {
        const unsigned hi = BigEndian ? p[2 * k] : p[2 * k + 1];
        const unsigned lo = BigEndian ? p[2 * k + 1] : p[2 * k];
        other += (hi | (lo & 0x80)) != 0;
    }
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
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi64x(static_cast<long long>(NOT_ASCII<BigEndian>));
#endif
    for (size_t i = 0; i < units; ++i) {
#if defined(__SSE2__)
        // Sixteen ASCII units at once, packed to their low bytes.
        while (lead == 0 && i + 16 <= units) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
            const __m128i bad = _mm_and_si128(_mm_or_si128(a, b), mask);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) break;
            if constexpr (BigEndian) {
                a = _mm_srli_epi16(a, 8);
                b = _mm_srli_epi16(b, 8);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            o += 16;
            i += 16;
        }
        if (i >= units) break;
#endif
        // Four ASCII units at once, the bulk of most text: the high byte of each is 0, the low
        // below 0x80.
        if constexpr (std::endian::native == std::endian::little) {
            constexpr unsigned LOW = BigEndian ? 8 : 0;  // shift to a unit's low byte
            while (lead == 0 && i + 4 <= units) {
                uint64_t w;
                std::memcpy(&w, p + 2 * i, 8);
                if (w & NOT_ASCII<BigEndian>) break;
                o[0] = static_cast<char>((w >> LOW) & 0x7F);
                o[1] = static_cast<char>((w >> (16 + LOW)) & 0x7F);
                o[2] = static_cast<char>((w >> (32 + LOW)) & 0x7F);
                o[3] = static_cast<char>((w >> (48 + LOW)) & 0x7F);
                o += 4;
                i += 4;
            }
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

}  // namespace brevora::encoding
