// The WHATWG UTF-16LE/BE decoders: unpaired surrogates and a trailing odd byte.
#include <gtest/gtest.h>

#include <string>

#include "codecs/encoding/encoding.h"
#include "replacement.h"

namespace brevora::encoding {
namespace {

using namespace std::string_literals;

struct Utf16Case {
    const char* what;
    std::string le;  // UTF-16LE bytes; the BE case swaps every pair (a trailing odd byte stays)
    std::string out;
};

std::string swap_pairs(std::string s) {
    for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
    return s;
}

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const Utf16Case UTF16_CASES[] = {
    {"empty", "", ""},
    {"ascii", std::string("a\0b\0", 4), "ab"},
    {"NUL kept", std::string("\0\0", 2), std::string("\0", 1)},
    {"BMP", "\xE9\x00\xAC\x20"s, "\xC3\xA9\xE2\x82\xAC"},
    {"surrogate pair", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
    {"lone lead then letter", std::string("\x3D\xD8" "a\0", 4), R + "a"},
    {"lone lead then lone lead", "\x3D\xD8\x3D\xD8", R + R},
    {"lone lead then pair", "\x3D\xD8\x3D\xD8\x00\xDE"s, R + "\xF0\x9F\x98\x80"},
    {"lone trail", std::string("\x00\xDE" "a\0", 4), R + "a"},
    {"trail then lead reversed pair", "\x00\xDE\x3D\xD8"s, R + R},
    {"lone lead at the end", std::string("a\0\x3D\xD8", 4), "a" + R},
    {"odd trailing byte", std::string("a\0b", 3), "a" + R},
    {"single byte", "a", R},
    // The end-of-queue step: a pending lead surrogate and an odd byte are one error together.
    {"lone lead and odd byte at the end", std::string("a\0\x3D\xD8x", 5), "a" + R},
    // Outputs as long as the room made for them: three bytes for every unit that is not ASCII.
    {"three-byte units", times("\xAC\x20"s, 9), times("\xE2\x82\xAC", 9)},
    {"lone leads between letters", times(std::string("\x3D\xD8" "a\0", 4), 7), times(R + "a", 7)},
    {"lone trails and a lead at the end", times("\x00\xDE"s, 6) + "\x3D\xD8x", times(R, 7)},
    {"pairs and letters", times(std::string("\x3D\xD8\x00\xDE" "a\0", 6), 5),
     times("\xF0\x9F\x98\x80" "a", 5)},
};

TEST(Utf16, Decoders) {
    for (const auto& c : UTF16_CASES) {
        EXPECT_EQ(decode_utf16(c.le, false), c.out) << c.what;
        EXPECT_EQ(decode_utf16(swap_pairs(c.le), true), c.out) << c.what;
        EXPECT_EQ(decode(c.le, UTF16LE), c.out) << c.what;
        EXPECT_EQ(decode(swap_pairs(c.le), UTF16BE), c.out) << c.what;
    }
}

TEST(Utf16, LargeInputKeepsEveryUnit) {
    std::string le;
    std::string want;
    for (int i = 0; i < 100000; ++i) {
        le += std::string("x\0\xE9\0", 4);
        want += "x\xC3\xA9";
    }
    EXPECT_EQ(decode_utf16(le, false), want);
    // Units are counted in batches before the output is sized: a run of ASCII longer than one
    // batch, then units of three bytes each, must still find room for every byte.
    le = times(std::string("x\0", 2), 300001) + times("\xAC\x20"s, 70001);
    want = std::string(300001, 'x') + times("\xE2\x82\xAC", 70001);
    EXPECT_EQ(decode_utf16(le, false), want);
    EXPECT_EQ(decode_utf16(swap_pairs(le), true), want);
}

// Plain ASCII is taken four and sixteen units at a time: whatever breaks a run (a unit whose high byte is
// set while its low byte looks like ASCII, a Latin-1 unit, a pair, a lone half) must be seen at
// every position within and across those steps.
TEST(Utf16, RunsOfAsciiBrokenAtEveryPosition) {
    struct Breaker {
        const char* what;
        std::string le;
        std::string out;
    };
    const Breaker BREAKERS[] = {
        {"high byte set, low byte ASCII", "\x41\x01"s, "\xC5\x81"},
        {"Latin-1", "\xE9\x00"s, "\xC3\xA9"},
        {"U+0080", "\x80\x00"s, "\xC2\x80"},
        {"surrogate pair", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"lone lead", "\x3D\xD8"s, R},
        {"lone trail", "\x00\xDE"s, R},
    };
    for (const auto& b : BREAKERS) {
        for (size_t before = 0; before < 36; ++before) {
            for (size_t after : {0, 1, 3, 4, 9, 15, 16, 17, 33}) {
                std::string le, want;
                for (size_t i = 0; i < before; ++i) {
                    le += std::string(1, static_cast<char>('a' + i % 26)) + std::string(1, '\0');
                    want += static_cast<char>('a' + i % 26);
                }
                le += b.le;
                want += b.out;
                for (size_t i = 0; i < after; ++i) {
                    le += std::string(1, static_cast<char>('A' + i % 26)) + std::string(1, '\0');
                    want += static_cast<char>('A' + i % 26);
                }
                EXPECT_EQ(decode_utf16(le, false), want) << b.what << ", " << before << " letters before, " << after << " after";
                EXPECT_EQ(decode_utf16(swap_pairs(le), true), want) << b.what << ", " << before << " before (BE)";
            }
        }
    }
}

}  // namespace
}  // namespace brevora::encoding
