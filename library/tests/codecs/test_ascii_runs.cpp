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

TEST(AsciiRuns, SpacedWordsEndAtAnyOtherGapAControlByteOrANonAsciiByte) {
    // Words of ASCII above the space (0x21 and 0x7F its ends) parted by single spaces; the stop put
    // at every offset, and a second one after it, which must not move the first. A space stops the
    // run when no word byte follows it: before another blank, a stop, or the end.
    auto walked = [](const std::string& s, size_t from, size_t n) {
        auto word = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
        while (from < n && (word(s[from]) || (s[from] == ' ' && from + 1 < n && word(s[from + 1])))) ++from;
        return from;
    };
    for (const char stop : {' ', '\0', '\t', '\n', '\x1F', '\x80', '\xC2', '\xFF'}) {
        for (const char* fill : {"!", "a ", "ab\x7F "}) {
            for (size_t n = 0; n <= 140; ++n) {
                std::string words;
                while (words.size() < n) words += fill;
                for (size_t at = 0; at <= n; ++at) {
                    std::string s = words.substr(0, n);
                    if (at < n) s[at] = stop;
                    if (at + 1 < n) s[at + 1] = stop == ' ' ? ' ' : '\0';
                    for (size_t from : {size_t{0}, size_t{1}, size_t{17}}) {
                        if (from > n) continue;
                        const char* b = s.data();
                        ASSERT_EQ(brevora::skip_spaced_ascii_words(b + from, b + n) - b, static_cast<std::ptrdiff_t>(walked(s, from, n)))
                            << n << " " << at << " " << int(stop) << " " << fill;
                    }
                }
            }
        }
    }
}

}  // namespace
