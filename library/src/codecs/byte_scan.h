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

// ---- String kernels of the JSON reader and the literal-text writer -------------------------------
// Each has a vector form and a scalar twin that gives the same results; BREVORA_SCALAR_KERNELS
// builds the twins on a machine with SSE2 too, so that they are compiled and tested.

// Bit i set where byte i of the 16 at p is not a plain JSON string byte: plain is printable ASCII
// but the quote and the backslash.
inline unsigned json_special_mask16(const unsigned char* p) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    // A signed compare takes both control characters and non-ASCII bytes for "below space".
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmplt_epi8(v, space));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned char c = p[i];
        mask |= static_cast<unsigned>(c < 0x20 || c >= 0x80 || c == '"' || c == '\\') << i;
    }
    return mask;
#endif
}

// Where the plain JSON string bytes from p end: at the first other byte, or at `end`. Sixteen bytes
// at a time with SSE2, eight otherwise.
[[gnu::always_inline]] inline const unsigned char* skip_json_plain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    while (end - p >= 16) {
        if (const unsigned mask = json_special_mask16(p)) return p + __builtin_ctz(mask);
        p += 16;
    }
#else
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto has_zero = [](uint64_t x) { return (x - ones) & ~x & highs; };
    while (end - p >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        const uint64_t special = has_zero(v ^ (ones * '"')) | has_zero(v ^ (ones * '\\')) |
                                 ((v - ones * 0x20) & ~v & highs) | (v & highs);
        if (special != 0) break;
        p += 8;
    }
#endif
    while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
    return p;
}

// Copies the plain JSON string bytes from `p` to `to`, 16 at a time while the input and the room
// before `limit` hold 16 more: each block is stored whole before looking where its plain bytes
// end, so the short runs between a long string's escapes cost no copy call of their own. Both
// pointers are left past the plain bytes copied; false when none were.
inline bool copy_json_plain(const unsigned char*& p, const unsigned char* end, char*& to, const char* limit) {
    const unsigned char* const from = p;
    while (end - p >= 16 && limit - to >= 16) {
        std::memcpy(to, p, 16);
        if (const unsigned mask = json_special_mask16(p)) {
            const auto n = static_cast<size_t>(__builtin_ctz(mask));
            p += n;
            to += n;
            return true;
        }
        p += 16;
        to += 16;
    }
    return p != from;
}

// Bit i of `quotes` and of `backslashes` set where p[i] is '"' or '\\', for the 64 bytes at p.
inline void json_quote_backslash_masks(const unsigned char* p, uint64_t& quotes, uint64_t& backslashes) {
    quotes = backslashes = 0;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        quotes |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))) << (16 * k);
        backslashes |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, backslash))))
                       << (16 * k);
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        quotes |= static_cast<uint64_t>(p[i] == '"') << i;
        backslashes |= static_cast<uint64_t>(p[i] == '\\') << i;
    }
#endif
}

namespace detail {

// Whether each byte value is one of a set (a table: one load where a chain of compares would be
// nine).
struct ByteClass {
    bool in[256];
};
constexpr ByteClass byte_class(const char* bytes) {
    ByteClass t{};
    for (; *bytes; ++bytes) t.in[static_cast<unsigned char>(*bytes)] = true;
    return t;
}

// The bytes that can open inline Markdown syntax ("!*_`~[\\<"), and the line feed.
inline constexpr ByteClass MARKDOWN_STOPS = byte_class("!*_`~[\\<\n");

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
// Bit i set where byte i of `v` is a Markdown stop byte.
[[gnu::always_inline]] inline unsigned markdown_stop_mask(__m128i v) {
    auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i m = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(eq('!'), eq('*')), _mm_or_si128(eq('_'), eq('`'))),
        _mm_or_si128(_mm_or_si128(eq('~'), eq('[')), _mm_or_si128(_mm_or_si128(eq('\\'), eq('<')), eq('\n'))));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}

template <typename T>
T load_bytes(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether keep(base + i) holds for each bit i of `bits`: out of line, as stops are rare.
template <typename Keep>
[[gnu::noinline]] bool all_kept(size_t base, unsigned bits, Keep keep) {
    for (; bits; bits &= bits - 1)
        if (!keep(base + static_cast<size_t>(__builtin_ctz(bits)))) return false;
    return true;
}
#endif


// The bytes before which a Markdown writer may have to put a backslash.
inline constexpr ByteClass MARKDOWN_ESCAPES = byte_class("\\`*_~[]<&#>-+=.)|");

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
// Bit i set where byte i of `v` is one of MARKDOWN_ESCAPES: four ranges (")*+", "-.", "<=>",
// "[\\]") and six single bytes, fewer steps than a compare for each of the seventeen.
[[gnu::always_inline]] inline unsigned markdown_escape_mask(__m128i v) {
    auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    auto within = [&v](char lo, char hi) {
        const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
        return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
    };
    const __m128i ranges = _mm_or_si128(_mm_or_si128(within(')', '+'), within('-', '.')),
                                        _mm_or_si128(within('<', '>'), within('[', ']')));
    const __m128i singles = _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('#'), eq('&')), _mm_or_si128(eq('_'), eq('`'))),
                                         _mm_or_si128(eq('|'), eq('~')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ranges, singles)));
}
#endif

}  // namespace detail

// Whether keep(i) holds for the offset i of every byte of [p, p + n) that can open inline Markdown
// syntax ("!*_`~[\\<") or is a line feed; stops at the first that fails. With SSE2, a text of 4 to
// 15 bytes (most keys and values) is read as two overlapping words, a longer one 16 bytes at a
// time, so `keep` may be asked twice about a byte.
template <typename Keep>
[[gnu::always_inline]] inline bool markdown_stops_kept(const char* p, size_t n, Keep keep) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    using detail::all_kept;
    using detail::load_bytes;
    using detail::markdown_stop_mask;
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            if (unsigned bits = markdown_stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))))
                if (!all_kept(i, bits, keep)) return false;
        if (i == n) return true;
        const unsigned bits = markdown_stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
        return !bits || all_kept(n - 16, bits, keep);
    }
    if (n >= 8) {
        // Lanes 0 to 7 are bytes 0 to 7, lanes 8 to 15 bytes n - 8 to n - 1 (the base wraps).
        const unsigned bits = markdown_stop_mask(_mm_set_epi64x(load_bytes<int64_t>(p + n - 8), load_bytes<int64_t>(p)));
        return !bits || (all_kept(0, bits & 0xFF, keep) && all_kept(n - 16, bits & 0xFF00, keep));
    }
    if (n >= 4) {
        // Lanes 0 to 3 are bytes 0 to 3, lanes 4 to 7 bytes n - 4 to n - 1, the rest zero.
        const unsigned bits =
            markdown_stop_mask(_mm_set_epi32(0, 0, load_bytes<int32_t>(p + n - 4), load_bytes<int32_t>(p)));
        return !bits || (all_kept(0, bits & 0xF, keep) && all_kept(n - 8, bits & 0xF0, keep));
    }
#endif
    for (size_t i = 0; i < n; ++i)
        if (detail::MARKDOWN_STOPS.in[static_cast<unsigned char>(p[i])] && !keep(i)) return false;
    return true;
}

// Where the bytes from p that never need a backslash in written Markdown end: at the first of
// "\\`*_~[]<&#>-+=.)|", or at `end`. Prose holds one every few bytes, so the first sixteen are
// looked up one at a time, and the rest sixteen at a time with SSE2; the scalar twin walks a table.
[[gnu::always_inline]] inline const char* skip_markdown_unescaped(const char* p, const char* end) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    for (const char* first = end - p > 16 ? p + 16 : end; p < first; ++p)
        if (detail::MARKDOWN_ESCAPES.in[static_cast<unsigned char>(*p)]) return p;
    while (end - p >= 16) {
        if (const unsigned bits = detail::markdown_escape_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
            return p + __builtin_ctz(bits);
        p += 16;
    }
#endif
    while (p < end && !detail::MARKDOWN_ESCAPES.in[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

}  // namespace brevora
