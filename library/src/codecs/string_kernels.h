// The string kernels of the JSON reader and the literal-text writer, each a vector branch beside
// its scalar twin, gated as in byte_scan.h: masks of the bytes a reader stops at, JSON string runs,
// escapes and indents, the bytes that can open inline Markdown, and the copy that takes Markdown
// escapes out. BREVORA_SCALAR_KERNELS builds the twins on a machine with SSE2 too: the kernel
// tests, built a second time so in every build, hold them to the same byte-by-byte walks as the
// vector branches; each gives exactly what its vector branch gives.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "codecs/byte_scan.h"  // any_mask16

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
#include <emmintrin.h>
#endif

namespace brevora {

// Bit k set where byte at + k of `s` (at <= s.size()) is one a reader stops at; none past the
// text's end. `bits16(q)` gives the mask of the 16 bytes at q (where SSE2 is there), `stops(c)`
// whether a byte is one: sixteen bytes a step, those after the last sixteen in a load that ends
// with the text. A reader whose stops come every few dozen bytes takes them one after the other
// from the mask instead of searching from each, each search ending where its branch was not
// foreseen.
template <typename Bits16, typename Stops>
[[gnu::always_inline]] inline uint64_t stop_mask64(std::string_view s, size_t at, Bits16 bits16, Stops stops) {
    const char* p = s.data();
    const size_t n = s.size();
    uint64_t bits = 0;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    if (at + 64 <= n)
        return bits16(p + at) | uint64_t{bits16(p + at + 16)} << 16 | uint64_t{bits16(p + at + 32)} << 32 |
               uint64_t{bits16(p + at + 48)} << 48;
    if (n >= 16) {
        for (size_t k = at; k < n; k += 16) {
            const size_t from = std::min(k, n - 16);
            bits |= uint64_t{bits16(p + from) >> (k - from)} << (k - at);
        }
        return bits;
    }
#else
    (void)bits16;
#endif
    for (size_t k = 0; k < 64 && at + k < n; ++k) bits |= uint64_t{stops(p[at + k])} << k;
    return bits;
}

// stop_mask64 for the bytes `a` and `b` (line feeds and bars, say).
[[gnu::always_inline]] inline uint64_t pair_mask64(std::string_view s, size_t at, char a, char b) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    auto bits16 = [&](const char* q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    };
#else
    auto bits16 = [](const char*) { return 0u; };
#endif
    return stop_mask64(s, at, bits16, [a, b](char c) { return c == a || c == b; });
}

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

// Copies a JSON string's text from `from` to `into`, its two-character escapes (\n, \", \\ and the
// like) decoded (`escapes` gives the byte each stands for, or -1), up to the first byte that is neither
// plain nor such an escape: the closing quote, a control character, a byte beyond ASCII, \u or
// a bad escape. Taken 16 bytes a step while the input holds 33 more and the room before `limit`
// 32: each block is stored whole, then its mask of special bytes walked, an escape's byte written
// and the block's rest moved back over its backslash from a block read after it. HTML held in JSON
// has an escape every few dozen bytes, where a copy restarted after each cost more than the bytes.
// Both pointers are left past what was read and written; false when nothing was. The loop works
// on copies of them: a store through `into` may alias either as the caller holds it.
inline bool copy_json_decoded(const unsigned char*& from, const unsigned char* end, char*& into, const char* limit,
                              const signed char* escapes) {
    const unsigned char* p = from;
    char* to = into;
    while (end - p >= 33 && limit - to >= 32) {
        std::memcpy(to, p, 16);
        unsigned special = json_special_mask16(p);
        if (!special) {
            p += 16;
            to += 16;
            continue;
        }
        const unsigned backslashes = any_mask16(reinterpret_cast<const char*>(p), '\\', '\\', '\\');
        size_t taken = 16;
        bool stopped = false;
        for (; special; special &= special - 1) {
            const auto i = static_cast<size_t>(std::countr_zero(special));
            const int decoded = (backslashes >> i) & 1 ? escapes[p[i + 1]] : -1;
            if (decoded < 0) {
                taken = i;
                stopped = true;
                break;
            }
            to[i] = static_cast<char>(decoded);
            std::memcpy(to + i + 1, p + i + 2, 16);
            --to;
            special &= ~(2u << i);  // the escaped byte ('"', '\\') is none of the block's stops
            taken += (i + 1) >> 4;  // an escape closing the block takes the byte after it
        }
        p += taken;
        to += taken;
        if (stopped) break;
    }
    const bool copied = p != from;
    from = p;
    into = to;
    return copied;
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

// How many of the 16 bytes at p are spaces before any other byte: 16 when all are. The indent after
// a line break of pretty-printed JSON, read in one step with SSE2, in two words otherwise.
[[gnu::always_inline]] inline unsigned leading_spaces16(const unsigned char* p) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) ^ 0xFFFFu;
    return static_cast<unsigned>(__builtin_ctz(other | 0x10000u));
#else
    for (unsigned k = 0; k < 16; k += 8) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        word ^= 0x2020202020202020ULL;  // zero bytes where the spaces are
        if (word != 0) {
            if constexpr (std::endian::native == std::endian::little) return k + static_cast<unsigned>(__builtin_ctzll(word)) / 8;
            else return k + static_cast<unsigned>(__builtin_clzll(word)) / 8;
        }
    }
    return 16;
#endif
}

// Where the run of spaces from p ends: at the first other byte, or at `end`.
[[gnu::always_inline]] inline const unsigned char* skip_spaces(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 16) {
        const unsigned n = leading_spaces16(p);
        p += n;
        if (n < 16) return p;
    }
    while (p < end && *p == ' ') ++p;
    return p;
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

// Copies the `n` bytes at `p` to `out` with each backslash that stands before ASCII punctuation
// (a Markdown escape) taken out, the byte after it kept as it is ("\\\\" gives one backslash), and
// returns the end of what was written. Blocks of 16 bytes are read and stored: the bytes from `p` up
// to `readable` (p + n at least) may be read, and the 16 bytes past what is written are left
// unspecified. For HTML held in JSON, an escape every few bytes: a block's mask of backslashes is
// walked, where a copy restarted after each escape cost more than the bytes.
[[gnu::always_inline]] inline char* copy_unescaped(char* out, const char* p, size_t n, const char* readable) {
    static constexpr std::array<bool, 256> punct = byte_set("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    const char* const end = p + n;
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    // The block at `p`, `left` bytes of the text from it (past 16: all 16 and the byte after): the
    // bytes after an escape move back over it, from a block read after it (up to p + 32), and the
    // byte it escapes is no escape itself; a backslash closing the text escapes nothing.
    auto block = [&](size_t left) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        size_t taken = left > 16 ? 16 : left;
        if (left <= 16) marks &= (1u << (left - 1)) - 1;
        for (; marks; marks &= marks - 1) {
            const auto i = static_cast<size_t>(std::countr_zero(marks));
            if (!punct[static_cast<unsigned char>(p[i + 1])]) continue;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out-- + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)));
            marks &= ~(2u << i);
            taken += (i + 1) >> 4;  // an escape closing the block takes the byte after it
        }
        out += taken;
        p += taken;
        return out;
    };
    // Most keys and values are one block; a longer text is taken a block at a time while it goes on
    // past the block and 32 bytes may be read, then its last block, or near `readable` byte by byte.
    const auto room = static_cast<size_t>(readable - p);
    if (n - 1 < 16 && room >= 31) return block(n);
    const char* const stop = p + (n > 16 && room >= 32 ? std::min(n - 16, room - 31) : 0);
    while (p < stop) block(17);
    if (p < end && end - p <= 16 && readable - p >= 31) return block(static_cast<size_t>(end - p));
#else
    (void)readable;
#endif
    for (; p < end; ++p) {
        if (*p == '\\' && p + 1 < end && punct[static_cast<unsigned char>(p[1])]) ++p;
        *out++ = *p;
    }
    return out;
}

}  // namespace brevora
