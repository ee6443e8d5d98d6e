// The ASCII run kernels against byte-by-byte walks, with a byte of the other kind at every offset
// of a 16-byte and a 64-byte block and past them. Built with BREVORA_SCALAR_KERNELS, the same
// tests hold the scalar twins to the same answers.
#include <gtest/gtest.h>

#include <string>

#include "codecs/byte_scan.h"

namespace {

template <bool Ascii>
size_t walked(const std::string& s, size_t from) {
    while (from < s.size() && (static_cast<unsigned char>(s[from]) < 0x80) == Ascii) ++from;
    return from;
}

TEST(AsciiRuns, EachRunEndsAtTheFirstByteOfTheOtherKind) {
    // 0x7F and 0x80 are the two sides of the edge; 0xFF and 0xC3 a high bit among others.
    for (const char fill : {'a', '\x7F', '\x80', '\xC3', '\xFF'}) {
        for (const char other : {'\0', 'a', '\x7F', '\x80', '\xFF'}) {
            for (size_t n = 0; n <= 140; ++n) {
                for (size_t at = 0; at <= n; ++at) {
                    std::string s(n, fill);
                    if (at < n) s[at] = other;
                    for (size_t from : {size_t{0}, size_t{1}, size_t{17}}) {
                        if (from > n) continue;
                        const char* b = s.data();
                        ASSERT_EQ(brevora::skip_ascii(b + from, b + n) - b, static_cast<std::ptrdiff_t>(walked<true>(s, from)))
                            << n << " " << at;
                        ASSERT_EQ(brevora::skip_non_ascii(b + from, b + n) - b,
                                  static_cast<std::ptrdiff_t>(walked<false>(s, from)))
                            << n << " " << at;
                    }
                }
            }
        }
    }
}

TEST(AsciiRuns, AWordRunEndsAtWhiteSpaceAControlByteOrANonAsciiByte) {
    // 0x21 and 0x7F are the run's two ends, 0x20 and 0x80 just outside them; a stop after another
    // (at + 1) shows that a borrow in the scalar twin marks no byte before the first stop.
    for (const char stop : {' ', '\0', '\t', '\n', '\x1F', '\x80', '\xC2', '\xFF'}) {
        for (const char fill : {'!', 'a', '\x7F'}) {
            for (size_t n = 0; n <= 140; ++n) {
                for (size_t at = 0; at <= n; ++at) {
                    std::string s(n, fill);
                    if (at < n) s[at] = stop;
                    if (at + 1 < n) s[at + 1] = '\0';
                    for (size_t from : {size_t{0}, size_t{1}, size_t{17}}) {
                        if (from > n) continue;
                        size_t walked = from;
                        while (walked < n && static_cast<unsigned char>(s[walked]) > 0x20 && static_cast<unsigned char>(s[walked]) < 0x80)
                            ++walked;
                        const char* b = s.data();
                        ASSERT_EQ(brevora::skip_ascii_above_space(b + from, b + n) - b, static_cast<std::ptrdiff_t>(walked))
                            << n << " " << at << " " << int(stop);
                    }
                }
            }
        }
    }
}

}  // namespace
