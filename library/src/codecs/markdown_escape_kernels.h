// The kernels of the Markdown writer's literal text: where the bytes that may take a backslash
// lie, each a vector branch beside its scalar twin, gated as in byte_scan.h so that a build with
// -DBREVORA_SCALAR_KERNELS compiles and tests every twin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codecs/byte_scan.h"
#include "codecs/string_kernels.h"

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
#include <emmintrin.h>
#endif

namespace brevora {

namespace detail {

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

// The bytes a writer may escape on a line already under way, and the line feed.
inline constexpr ByteClass MARKDOWN_INLINE = byte_class("\\`*_~[]<&|\n");

#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
// Bit i set where byte i of the 16 at p is one of MARKDOWN_INLINE: "[\\]" and "_`" as unsigned
// ranges, the rest one compare each.
[[gnu::always_inline]] inline unsigned markdown_inline_bits16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto eq = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    auto within = [&v](char lo, char hi) {
        const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
        return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
    };
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_or_si128(within('[', ']'), within('_', '`')), _mm_or_si128(eq('*'), eq('~'))),
                                   _mm_or_si128(_mm_or_si128(eq('<'), eq('&')), _mm_or_si128(eq('|'), eq('\n'))));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

}  // namespace detail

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

// Bit k set where byte at + k of `s` (at < s.size()) is one a Markdown writer may escape on a line
// already under way ("\\`*_~[]<&|") or a line feed; none past the text's end. Sixteen bytes a
// step with SSE2, those after the last sixteen in a load that ends with the text. A writer that
// meets one every few bytes takes them from the mask in turn instead of searching after each.
[[gnu::always_inline]] inline uint64_t markdown_inline_mask64(std::string_view s, size_t at) {
#if defined(__SSE2__) && !defined(BREVORA_SCALAR_KERNELS)
    auto bits16 = [](const char* q) { return detail::markdown_inline_bits16(q); };
#else
    auto bits16 = [](const char*) { return 0u; };
#endif
    return stop_mask64(s, at, bits16, [](char c) { return detail::MARKDOWN_INLINE.in[static_cast<unsigned char>(c)]; });
}

}  // namespace brevora
