// The search for the first of a few bytes that the text scanners share (XML, spreadsheet markup,
// Markdown lines): inline, because the runs between hits are short and a library call per run
// costs about as much as the search itself.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

// The first of the bytes a, b, c, d in [p, e) (repeat one to look for fewer); null when none
// occurs. Sixteen bytes at a time where SSE2 is there (every x86-64), eight otherwise.
inline const char* find_any(const char* p, const char* e, char a, char b, char c, char d) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
    while (e - p >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, va), _mm_cmpeq_epi8(w, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi8(w, vc), _mm_cmpeq_epi8(w, vd)));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#else
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto splat = [](char x) { return ones * static_cast<unsigned char>(x); };
    const uint64_t ma = splat(a), mb = splat(b), mc = splat(c), md = splat(d);
    auto zero = [](uint64_t x) { return (x - ones) & ~x; };
    while (e - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((zero(w ^ ma) | zero(w ^ mb) | zero(w ^ mc) | zero(w ^ md)) & highs) break;
        p += 8;
    }
#endif
    for (; p < e; ++p)
        if (*p == a || *p == b || *p == c || *p == d) return p;
    return nullptr;
}

// The first `x` in [p, e), or null.
inline const char* find_byte(const char* p, const char* e, char x) { return find_any(p, e, x, x, x, x); }

}  // namespace brevora
