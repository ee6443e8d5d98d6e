// UTF-8 validation and the WHATWG UTF-8 decoder: maximal subparts, the word-at-a-time fast path.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codecs/encoding/encoding.h"
#include "codecs/encoding/encoding_internal.h"
#include "replacement.h"

namespace brevora::encoding {
namespace {

// A row whose out equals its in also states that the input is valid UTF-8; the validity check
// relies on this.
struct LossyCase {
    const char* what;
    std::string in;
    std::string out;
};

// Unicode 15, Table 3-8 and the cases around it: one U+FFFD per maximal subpart.
const LossyCase LOSSY[] = {
    {"empty", "", ""},
    {"ascii", "abc", "abc"},
    {"valid 2, 3, 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"lone continuation", "a\x80z", "a" + R + "z"},
    {"two continuations", "\x80\xBF", R + R},
    {"C0 C1 are never leads", "\xC0\xAF\xC1\xBF", R + R + R + R},
    {"F5..FF are never leads", "\xF5\x80\xFF", R + R + R},
    {"overlong E0 80 80", "\xE0\x80\x80", R + R + R},
    {"E0 A0 cut off before z", "\xE0\xA0z", R + "z"},
    {"surrogate ED A0 80", "\xED\xA0\x80", R + R + R},
    {"ED 9F BF is valid", "\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"overlong F0 80", "\xF0\x80\x80\x80", R + R + R + R},
    {"F0 90 80 then ascii", "\xF0\x90\x80" "A", R + "A"},
    {"F4 90 above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"F4 8F BF BF is valid", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"truncated at end 2", "ab\xC3", "ab" + R},
    {"truncated at end 3", "ab\xE2\x82", "ab" + R},
    {"truncated at end 4", "ab\xF0\x9F\x98", "ab" + R},
    {"lead then lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
    // The example of Unicode section 3.9 ("U+FFFD Substitution of Maximal Subparts").
    {"61 F1 80 80 E1 80 C2 62 80 63 80 BF 64", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
};

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
    for (const auto& c : LOSSY) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.what;
        EXPECT_EQ(decode(c.in, UTF8), c.out) << c.what;
        // Each error puts EF BF BD where malformed bytes stood, so the output equals the input
        // exactly when nothing was malformed.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.what;
    }
}

TEST(Utf8, ErrorsAtEveryPositionOfTheWordLoop) {
    // A bad byte at each offset of a long ASCII run must stop the 8- and 16-byte loops exactly.
    for (size_t len = 0; len < 40; ++len) {
        // The bound is inclusive: at == len puts the bad byte after the last letter, and len 0
        // tests it alone.
        for (size_t at = 0; at <= len; ++at) {
            std::string s(len, 'x');
            s.insert(at, "\xFF");
            EXPECT_FALSE(is_valid_utf8(s)) << len << " " << at;
            // FF can never start a sequence, so the valid prefix ends right before it: with len 20
            // and at 17 the answer is 17, one byte past a 16-byte step.
            EXPECT_EQ(utf8_valid_prefix(s), at);
            std::string want(len, 'x');
            want.insert(at, R);
            EXPECT_EQ(decode_utf8_lossy(s), want);
        }
    }
}

// The decoder of the Encoding Standard, byte by byte, as a reference for random inputs.
std::string reference_decode(const std::string& in) {
    std::string out;
    uint32_t cp = 0;
    int seen = 0, needed = 0;
    // Range allowed for the next continuation byte. Four lead bytes narrow it, for one byte only.
    unsigned lower = 0x80, upper = 0xBF;
    // Writes one code point as UTF-8, sized by its value. U+FFFD takes the three-byte branch:
    // E0|F, 80|3F, 80|3D, which is EF BF BD.
    auto put = [&](uint32_t c) {
        if (c < 0x80) out.push_back(static_cast<char>(c));
        else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    // Runs one step past the last byte, so that a sequence cut off by the end, such as E2 82,
    // still yields its single U+FFFD.
    for (size_t i = 0; i <= in.size();) {
        if (i == in.size()) {
            if (needed != 0) put(0xFFFD);
            break;
        }
        unsigned b = static_cast<unsigned char>(in[i]);
        if (needed == 0) {
            ++i;
            // C0, C1, lone continuation bytes and F5 to FF match none of these ranges and become
            // one U+FFFD each in the last branch.
            if (b <= 0x7F) put(b);
            else if (b >= 0xC2 && b <= 0xDF) { needed = 1; cp = b & 0x1F; }
            else if (b >= 0xE0 && b <= 0xEF) {
                // E0 followed by less than A0 would be an overlong form of a value below U+0800;
                // ED followed by more than 9F would be a surrogate.
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2; cp = b & 0xF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within
                // U+10FFFF.
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3; cp = b & 0x7;
            } else put(0xFFFD);
            continue;
        }
        if (b < lower || b > upper) {
            // i stays put, but needed is now 0, so the next pass reads this byte as a possible
            // lead and the loop still advances. For E2 82 7A that gives one U+FFFD, then "z".
            cp = 0; needed = 0; seen = 0; lower = 0x80; upper = 0xBF;
            put(0xFFFD);
            continue;  // the byte is processed again
        }
        ++i;
        lower = 0x80; upper = 0xBF;
        // C3 A9 starts with cp 3 and gives (3 << 6) | 29 = E9 in hex.
        cp = (cp << 6) | (b & 0x3F);
        // seen counts continuation bytes, not the lead, to match needed.
        if (++seen == needed) {
            put(cp);
            cp = 0; needed = 0; seen = 0;
        }
    }
    return out;
}

TEST(Utf8, RandomInputsMatchTheReferenceDecoder) {
    // With a fixed seed and plain remainders instead of a library distribution, every run tests
    // the same strings, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Mostly the edges of the ranges the decoder tells apart, such as 8F/90 and 9F/A0 for the
    // narrowed second bytes.
    const unsigned char alphabet[] = {'a', ' ', 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                      0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (int iter = 0; iter < 20000; ++iter) {
        std::string s;
        size_t len = rng() % 48;
        for (size_t k = 0; k < len; ++k) {
            // Mostly ASCII runs so that the word loop gets exercised, with bursts of odd bytes.
            if (rng() % 3 == 0) s.push_back(static_cast<char>(alphabet[rng() % std::size(alphabet)]));
            else s.push_back(static_cast<char>('a' + rng() % 26));
        }
        std::string want = reference_decode(s);
        // ASSERT ends the test at the first mismatch and prints that input, rather than reporting
        // up to 20000 of them.
        ASSERT_EQ(decode_utf8_lossy(s), want) << testing::PrintToString(s);
        ASSERT_EQ(is_valid_utf8(s), want == s) << testing::PrintToString(s);
        // Guards the reference itself: whatever the input, its output has to be well-formed.
        ASSERT_TRUE(is_valid_utf8(want));
    }
}

}  // namespace
}  // namespace brevora::encoding
