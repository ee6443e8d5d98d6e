// The byte kernels of the whole core, each a vector branch beside its scalar twin: the searches
// the text scanners share (XML, spreadsheet markup, Markdown lines), runs and counts of UTF-8,
// and the few class tests whose loops dominate a reader (UTF-16's are in utf16_kernels.h, the
// Markdown writer's in markdown_escape_kernels.h, the string kernels of the JSON reader and the
// literal-text writer in string_kernels.h). Inline, because the runs between hits are short and a
// library call per run costs about as much as the search itself.
//
// Every vector branch is gated the same way, so that BREVORA_SCALAR_KERNELS compiles every scalar
// twin; each twin gives exactly what its vector branch gives. The kernel tests hold both to
// byte-by-byte walks: every build runs them on the vector code and, built a second time as
// brevora_kernel_twins, on the scalar twins.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
#include <emmintrin.h>
#endif

namespace brevora {

// The first of the bytes a, b, c, d in [p, e) (repeat one to look for fewer); null when none
// occurs. Sixteen bytes at a time where SSE2 is there (every x86-64), eight otherwise.
inline const char* find_any(const char* p, const char* e, char a, char b, char c, char d) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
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

// Bit i set where byte i of the 16 at p is a, b or c. A reader whose hits come every few bytes
// takes them one after the other from one mask instead of searching again from each.
inline unsigned any_mask16(const char* p, char a, char b, char c) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8(a)), _mm_cmpeq_epi8(w, _mm_set1_epi8(b))),
                                     _mm_cmpeq_epi8(w, _mm_set1_epi8(c)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= static_cast<unsigned>(p[i] == a || p[i] == b || p[i] == c) << i;
    return mask;
#endif
}

// The first of the bytes `Cs` in [p, e), or `e`. Sixteen bytes a step where SSE2 is there.
template <char... Cs>
inline const char* find_first_of(const char* p, const char* e) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    for (; e - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
        if (const int m = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(m));
    }
#endif
    for (; p < e; ++p)
        if (((*p == Cs) || ...)) return p;
    return e;
}

// The offset of the first of the bytes `Cs` in `s` from `from` on, or s.size(). The last few bytes
// are looked at in one more load that ends with the text, its bytes before the place reached
// dropped: most lines end in such a tail, and byte by byte it would cost more than the rest.
template <char... Cs>
inline size_t find_first_of(std::string_view s, size_t from) {
    size_t i = from;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    auto hits = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)))), ...);
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    while (i + 16 <= s.size()) {
        if (unsigned bits = hits(i)) return i + static_cast<size_t>(__builtin_ctz(bits));
        i += 16;
    }
    if (i < s.size() && s.size() >= 16) {
        const size_t at = s.size() - 16;
        const unsigned bits = hits(at) >> (i - at);
        return bits ? i + static_cast<size_t>(__builtin_ctz(bits)) : s.size();
    }
#endif
    while (i < s.size() && !((s[i] == Cs) || ...)) ++i;
    return i;
}

// The first `c` in [q, e), or null: the first sixteen bytes in one step where SSE2 is there and
// the bytes in hand have them, the rest by the library. For values of a few bytes (cell values,
// attribute values), where the hit is mostly in the first step.
inline const char* find_byte_near(const char* q, const char* e, char c) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    if (e - q >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        if (const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))
            return q + __builtin_ctz(static_cast<unsigned>(m));
        q += 16;
        return q == e ? nullptr : static_cast<const char*>(std::memchr(q, c, static_cast<size_t>(e - q)));
    }
#endif
    for (; q < e; ++q)
        if (*q == c) return q;
    return nullptr;
}

// Just past the last `c` in [b, e), or `b` when there is none; read from the end.
inline const char* after_last(const char* b, const char* e, char c) {
    const char* p = e;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    for (; p - b >= 16; p -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
        if (const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))
            return p - 16 + (32 - __builtin_clz(static_cast<unsigned>(m)));
    }
#endif
    while (p != b && p[-1] != c) --p;
    return p;
}

// Just past the last '<' in [b, e) that is followed by a byte at or below the space (every tag
// blank among them) or an ASCII s or t in either case, or by `limit`, where the readable bytes end
// (e <= limit); `b` when there is none. Where a script, style or template element may open: read
// from the end, sixteen bytes and the byte after them at a time where SSE2 is there.
inline const char* after_last_lt_before_s_t_or_blank(const char* b, const char* e, const char* limit) {
    auto fits = [](unsigned char c) { return c <= ' ' || static_cast<unsigned char>((c | 0x20) - 's') <= 1; };
    const char* p = e;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    // A block is read with the byte after it: a '<' just before `limit` is looked at alone.
    if (p == limit && p != b) {
        if (p[-1] == '<') return p;
        --p;
    }
    const __m128i lt = _mm_set1_epi8('<'), space = _mm_set1_epi8(' '), case_bit = _mm_set1_epi8(0x20),
                  s = _mm_set1_epi8('s'), one = _mm_set1_epi8(1);
    for (; p - b >= 16; p -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 15));
        // Unsigned "at most" as "the minimum is itself".
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(n, space), n);
        const __m128i from_s = _mm_sub_epi8(_mm_or_si128(n, case_bit), s);
        const __m128i s_or_t = _mm_cmpeq_epi8(_mm_min_epu8(from_s, one), from_s);
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(v, lt), _mm_or_si128(low, s_or_t));
        if (const int m = _mm_movemask_epi8(hit)) return p - 16 + (32 - __builtin_clz(static_cast<unsigned>(m)));
    }
#endif
    for (; p != b; --p)
        if (p[-1] == '<' && (p == limit || fits(static_cast<unsigned char>(*p)))) return p;
    return b;
}

// Where a walk back from `j` over printable ASCII (none of it white space) may resume: whole
// stretches of 16 such bytes are passed at once where SSE2 is there, the rest is left to the
// caller's walk (the scalar twin leaves it all).
inline size_t skip_printable_ascii_back(std::string_view s, size_t j) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    while (j >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j - 16));
        // Signed compares: bytes of 0x80 and up are negative, so fail the first.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(w, space), _mm_cmplt_epi8(w, del));
        if (_mm_movemask_epi8(printable) != 0xFFFF) break;
        j -= 16;
    }
#else
    (void)s;
#endif
    return j;
}

// The length of the run of base64 alphabet characters (A-Z, a-z, 0-9, '+', '/') that opens `text`.
inline size_t base64_alphabet_prefix(std::string_view text) {
    size_t i = 0;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    // Bytes from 0x80 on compare as negative, so they fall in no range.
    auto in = [](__m128i v, char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i m = _mm_or_si128(_mm_or_si128(in(v, 'A', 'Z'), in(v, 'a', 'z')),
                                       _mm_or_si128(in(v, '0', '9'), in(v, '+', '+')));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')))));
        if (bits != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~bits));
    }
#endif
    auto alphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    };
    while (i < text.size() && alphabet(text[i])) ++i;
    return i;
}

// The characters of UTF-8 text: its bytes less its continuation bytes (10xxxxxx).
inline size_t utf8_char_count(std::string_view s) {
    size_t n = s.size();
    size_t i = 0;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    // Sixteen bytes at a time: a continuation byte is below -64 as a signed byte. The marks are
    // counted per lane in eight bits, summed before 255 blocks could overflow.
    const __m128i below = _mm_set1_epi8(-64);
    while (i + 16 <= s.size()) {
        const size_t blocks = std::min<size_t>((s.size() - i) / 16, 255);
        __m128i marks = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, i += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            marks = _mm_sub_epi8(marks, _mm_cmplt_epi8(w, below));
        }
        const __m128i sums = _mm_sad_epu8(marks, _mm_setzero_si128());
        n -= static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    // Eight bytes at a time: a continuation byte has its top bit set and the next one clear; the
    // marks, one per byte, are summed by a multiplication.
    constexpr uint64_t TOP = 0x8080808080808080ULL;
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        const uint64_t marks = (w & ~(w << 1) & TOP) >> 7;
        n -= static_cast<size_t>((marks * ONES) >> 56);
    }
    for (; i < s.size(); ++i) n -= (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    return n;
}

// Whether a line feed in `s` (from its second byte on) follows a byte that is white space or not
// ASCII and is not itself a line feed.
inline bool line_feed_after_blank(std::string_view s) {
    const char* p = s.data();
    size_t i = 1;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i nl = _mm_set1_epi8('\n'), printable = _mm_set1_epi8(0x21);
    auto found = [&](size_t at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1));
        // A signed compare: bytes from 0x80 on are negative, so below 0x21 too.
        const __m128i low = _mm_andnot_si128(_mm_cmpeq_epi8(before, nl), _mm_cmplt_epi8(before, printable));
        return _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, nl), low)) != 0;
    };
    for (; i + 16 <= s.size(); i += 16)
        if (found(i)) return true;
    // The rest in sixteen bytes that end with `s`: those it reads again were found clear.
    if (i < s.size() && s.size() >= 17) return found(s.size() - 16);
#endif
    for (; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(p[i - 1]);
        if (p[i] == '\n' && b != '\n' && (b <= 0x20 || b >= 0x80)) return true;
    }
    return false;
}

// Past the run of bytes from p that are ASCII (`Ascii`) or that are not, up to `end`: at the first
// byte of the other kind, or `end`. Sixteen bytes at a time with SSE2, eight otherwise.
template <bool Ascii>
inline const char* skip_ascii_kind(const char* p, const char* end) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    if constexpr (Ascii) {
        // A long ASCII text is read 64 bytes a step: one test for four loads.
        for (; end - p >= 64; p += 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                             _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            if (_mm_movemask_epi8(any) != 0) break;
        }
    }
    for (; end - p >= 16; p += 16) {
        // Bit i set where byte i has its top bit set: not ASCII.
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        if constexpr (!Ascii) high ^= 0xFFFF;
        if (high != 0) return p + __builtin_ctz(high);
    }
#else
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((Ascii ? w : ~w) & HIGHS) break;
    }
#endif
    while (p < end && (static_cast<unsigned char>(*p) < 0x80) == Ascii) ++p;
    return p;
}

// Past the ASCII bytes from p: at the first byte of 0x80 and up, or `end`.
inline const char* skip_ascii(const char* p, const char* end) { return skip_ascii_kind<true>(p, end); }

// Past the bytes of 0x80 and up from p: at the first ASCII byte, or `end`.
inline const char* skip_non_ascii(const char* p, const char* end) { return skip_ascii_kind<false>(p, end); }

// Past the words from p parted by single plain spaces, up to `end`: bytes of ASCII above the space
// (0x21 to 0x7F: no white space, no control byte, no part of a longer character), and each space
// that such a byte follows. What a white-space collapser copies as it stands. Sixteen bytes at a
// time with SSE2.
inline const char* skip_spaced_ascii_words(const char* p, const char* end) {
    auto word_byte = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i space = _mm_set1_epi8(0x20);
    for (; end - p >= 17; p += 16) {
        // Signed compares: bytes of 0x80 and up are negative, so they are no word bytes.
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i single = _mm_and_si128(_mm_cmpeq_epi8(w, space), _mm_cmpgt_epi8(next, space));
        const unsigned kept = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi8(w, space), single)));
        if (kept != 0xFFFF) return p + __builtin_ctz(kept ^ 0xFFFF);
    }
#endif
    for (; p < end; ++p)
        if (!word_byte(*p) && !(*p == ' ' && end - p >= 2 && word_byte(p[1]))) break;
    return p;
}

// The length of the run of tag-name bytes (ASCII letters, digits and '-') that starts at `p`,
// counted up to 16 (16: it may go on), with the run's bytes written to out[0, 16) in lower case
// and zeros after it. `p` must have 16 readable bytes. For the HTML tag reader: most names are read
// in one step, with no branch per byte.
inline size_t lower_name_run16(const char* p, char* out) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lc = _mm_or_si128(v, _mm_set1_epi8(0x20));
    // Unsigned "at most" as "the minimum is itself".
    const __m128i from_a = _mm_sub_epi8(lc, _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8(25)), from_a);
    const __m128i from_0 = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(from_0, _mm_set1_epi8(9)), from_0);
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
    const size_t n = other ? static_cast<size_t>(std::countr_zero(other)) : 16;
    const __m128i lowered = _mm_or_si128(_mm_and_si128(letter, lc), _mm_andnot_si128(letter, v));
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i kept = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(n)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(lowered, kept));
    return n;
#else
    size_t n = 0;
    for (; n < 16; ++n) {
        const char c = p[n];
        if (c >= 'A' && c <= 'Z') out[n] = static_cast<char>(c + ('a' - 'A'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out[n] = c;
        else break;
    }
    std::memset(out + n, 0, 16 - n);
    return n;
#endif
}

// Copies the n bytes at `p` to `out`, n at most 32, as two 16-byte blocks where SSE2 is there: it
// reads and writes 32 bytes, so both sides must have that much room. For the short texts between
// tags, whose copies by a library call cost more than the bytes.
inline void copy_short32(char* out, const char* p, size_t n) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    (void)n;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
#else
    std::memcpy(out, p, n);
#endif
}

}  // namespace brevora
