// The UTF-16 kernels of the core: counting a run's ASCII units and packing printable ones to bytes,
// each a vector branch beside its scalar twin, gated as in byte_scan.h so that a build with
// -DBREVORA_SCALAR_KERNELS compiles and tests every twin.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
#include <emmintrin.h>
#endif

namespace brevora {

// UTF-16 code units, little- or big-endian, at `p`.
namespace utf16_units {

// The high and low bytes of a unit that is not ASCII, in each 16-bit lane of four units read
// as one little-endian word.
template <bool BigEndian>
constexpr uint64_t NOT_ASCII = BigEndian ? 0x80FF80FF80FF80FFULL : 0xFF80FF80FF80FF80ULL;

// How many of the `units` units are not ASCII.
template <bool BigEndian>
size_t count_non_ascii(const unsigned char* p, size_t units) {
    size_t other = 0;
    size_t k = 0;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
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
    return other;
}

// ASCII units from unit `i` on packed to their low bytes at `o` (which has room for them), sixteen
// at a time where SSE2 is there, then four at a time; gives the unit reached, `o` advanced.
template <bool BigEndian>
size_t pack_ascii(const unsigned char* p, size_t i, size_t units, char*& o) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i mask = _mm_set1_epi64x(static_cast<long long>(NOT_ASCII<BigEndian>));
    while (i + 16 <= units) {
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
    if (i >= units) return i;
#endif
    // Four ASCII units at once, the bulk of most text: the high byte of each is 0, the low below
    // 0x80.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr unsigned LOW = BigEndian ? 8 : 0;  // shift to a unit's low byte
        while (i + 4 <= units) {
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
    }
    return i;
}

// Little-endian units from unit `i` on that lie in [0x20, 0x7F), eight at a time while `room`
// bytes at `out` take them, packed there as bytes; gives how many were packed (a multiple of 8).
inline size_t pack_printable_le(const unsigned char* p, size_t i, size_t units, char* out, size_t room) {
    size_t n = 0;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    // Plain when each lies in [0x20, 0x7F) as a signed 16-bit value.
    for (; i + n + 8 <= units && n + 8 <= room; n += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * (i + n)));
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi16(w, _mm_set1_epi16(0x1F)),
                                         _mm_cmplt_epi16(w, _mm_set1_epi16(0x7F)));
        if (_mm_movemask_epi8(ok) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n), _mm_packus_epi16(w, w));
    }
#else
    for (; i + n + 8 <= units && n + 8 <= room; n += 8) {
        const unsigned char* u = p + 2 * (i + n);
        bool plain = true;
        for (size_t k = 0; k < 8; ++k) plain = plain && u[2 * k + 1] == 0 && u[2 * k] >= 0x20 && u[2 * k] < 0x7F;
        if (!plain) break;
        for (size_t k = 0; k < 8; ++k) out[n + k] = static_cast<char>(u[2 * k]);
    }
#endif
    return n;
}

}  // namespace utf16_units

}  // namespace brevora
