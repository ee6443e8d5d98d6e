// decode_raw, normalize_newlines, decode_text and to_utf8_bytes.
#include "codecs/encoding/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "codecs/encoding/encoding.h"
#include "replacement.h"

namespace brevora::encoding {
namespace {

using namespace std::string_literals;

struct RawCase {
    const char* what;
    std::string in;
    std::string out;
};

const RawCase RAW[] = {
    {"empty", "", ""},
    {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
    {"UTF-16LE mark alone", "\xFF\xFE", ""},
    {"UTF-16BE mark alone", "\xFE\xFF", ""},
    {"UTF-8 mark", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
    {"UTF-8 mark, malformed rest", "\xEF\xBB\xBF" "a\xFF" "b", "a" + R + "b"},
    {"UTF-8 mark, malformed rest is not sent to the detector", "\xEF\xBB\xBF" "caf\xE9", "caf" + R},
    {"second UTF-8 mark stays as U+FEFF", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
    {"UTF-8 mark, NUL-heavy rest is not a UTF-16 guess", "\xEF\xBB\xBF" "a\0b\0"s, "a\0b\0"s},
    {"UTF-16LE mark", "\xFF\xFE" "a\0\xE9\0"s, "a\xC3\xA9"},
    {"UTF-16BE mark", "\xFE\xFF" "\0a\0\xE9"s, "a\xC3\xA9"},
    {"UTF-32LE mark, before UTF-16LE's", "\xFF\xFE\0\0" "a\0\0\0\xE9\0\0\0"s, "a\xC3\xA9"},
    {"UTF-32BE mark, cut last unit", "\0\0\xFE\xFF" "\0\0\0a\0\0"s, "a" + R},
    {"UTF-32LE units past U+10FFFF and surrogates", "\xFF\xFE\0\0" "\0\0\x11\0\0\xD8\0\0"s, R + R},
    {"UTF-32BE without a mark", "\0\0\0a\0\x01\xF6\x00"s, "a\xF0\x9F\x98\x80"},
    {"UTF-16LE without a mark, Cyrillic: few zeros, all bytes ASCII",
     "\x1F\x04\x40\x04 \0\x38\x04 \0\x32\x04 \0\x35\x04 \0"s, "\xD0\x9F\xD1\x80 \xD0\xB8 \xD0\xB2 \xD0\xB5 "},
    {"ASCII letters with four NULs at odd offsets stay", "a\0bcdef\0ghijk\0lmnop\0qrstuvwxyzABCDEFGHIJKLMNOPQR"s,
     "a\0bcdef\0ghijk\0lmnop\0qrstuvwxyzABCDEFGHIJKLMNOPQR"s},
    {"UTF-16LE mark, then UTF-8 mark", "\xFF\xFE\xEF\xBB\xBF" "abc", "abc"},
    {"UTF-16LE mark, then FF FE", "\xFF\xFE\xFF\xFE" "a\0"s, "a"},
    {"UTF-16LE mark, then FE FF", "\xFF\xFE\xFE\xFF" "\0a"s, "a"},
    {"UTF-16BE mark, then UTF-8 mark", "\xFE\xFF\xEF\xBB\xBF" "abc", "abc"},
    {"UTF-16BE mark, then FF FE", "\xFE\xFF\xFF\xFE" "a\0"s, "a"},
    {"UTF-16LE mark, odd byte", "\xFF\xFE" "a\0b"s, "a" + R},
    {"UTF-16LE mark, EF BB only (too short for a UTF-8 mark)", "\xFF\xFE\xEF\xBB", "\xEB\xAF\xAF"},
    // 10 bytes, one zero at an odd offset: 1/5 meets 0.2 in single precision (not in double
    // precision against 0.2f).
    {"UTF-16LE guess at exactly 1/5", "a\0bcdefghi"s, "a\xE6\x8D\xA2\xE6\x95\xA4\xE6\x9D\xA6\xE6\xA5\xA8"},
    {"UTF-16LE guess", "h\0i\0"s, "hi"},
    {"UTF-16BE guess: 00 61 00 62", "\0a\0b"s, "ab"},
    {"too short for the guess: 61 00 62 keeps its NUL", "a\0b"s, "a\0b"s},
    {"three NULs, too short", "\0\0\0"s, "\0\0\0"s},
    {"zeros on both sides: no guess", "\0\0\0\0"s, "\0\0\0\0"s},
    {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
    {"E9 between ASCII letters goes to the detector", "caf\xE9 au lait", "caf\xC3\xA9 au lait"},
    {"windows-1252 quotes", "\x93quoted\x94 text", "\xE2\x80\x9Cquoted\xE2\x80\x9D text"},
};

TEST(DecodeRaw, Cases) {
    for (const auto& c : RAW) EXPECT_EQ(decode_raw(c.in), c.out) << c.what;
}

TEST(DecodeRaw, GuessWindowIs4096Bytes) {
    // Zeros at odd offsets only after the first 4096 bytes: no guess, valid UTF-8, unchanged.
    std::string s(4096, 'a');
    for (int i = 0; i < 100; ++i) s += "b\0"s;
    EXPECT_EQ(decode_raw(s), s);
    // One zero short of 20% inside the window: still no guess. 4096 bytes, 2048 pairs; 409 zeros
    // at odd offsets give 0.1997.
    std::string t(4096, 'a');
    for (int i = 0; i < 409; ++i) t[2 * i + 1] = '\0';
    EXPECT_EQ(decode_raw(t), t);
    t[2 * 409 + 1] = '\0';  // 410 / 2048 = 0.2002: UTF-16LE
    EXPECT_EQ(decode_raw(t), encoding::decode_utf16(t, false));
}

TEST(DecodeRaw, OddLengthCountsTheLastByteAsEven) {
    // 5 bytes: 2 pairs; the last byte (offset 4) is a zero at an even offset: even = 1/2, odd = 0
    // is BE; without counting it, neither share would pass.
    std::string s = "a\x01" "b\x01\0"s;
    EXPECT_EQ(decode_raw(s), encoding::decode_utf16(s, true));
}

TEST(DecodeRaw, ZerosAreCountedExactlyWhateverTheirNeighbours) {
    // The window is scanned a word at a time: bytes next to a zero (with or without the high bit,
    // or one below it) must neither hide it nor count as zeros themselves, at any alignment.
    for (unsigned char nb : {0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF}) {
        for (size_t lead : {0, 1, 2, 7}) {
            std::string le(lead * 2, 'a');
            for (int i = 0; i < 40; ++i) le += std::string{static_cast<char>(nb), '\0'};
            EXPECT_TRUE(looks_like_utf16(le)) << int(nb) << " " << lead;
            std::string none(lead * 2 + 80, static_cast<char>(nb));
            EXPECT_FALSE(looks_like_utf16(none)) << int(nb) << " " << lead;
            none[lead * 2 + 11] = '\0';  // 1 zero in 40+ pairs: under 5%, under 20%
            EXPECT_FALSE(looks_like_utf16(none)) << int(nb) << " " << lead;
        }
    }
}

TEST(DecodeRaw, DetectorDecodesShiftJis) {
    std::string sjis;
    std::string want;
    for (int i = 0; i < 30; ++i) {
        sjis += "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xC5\x82\xB7\x81\x42";
        want += "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87"
                "\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
    }
    EXPECT_EQ(decode_raw(sjis), want);
}

TEST(DecodeRaw, LargeValidInputIsCopiedUnchanged) {
    std::string big;
    big.reserve(8 << 20);
    while (big.size() < (8u << 20)) big += "Plain text line with an \xC3\xA9 accent.\n";
    EXPECT_EQ(decode_raw(big), big);
}

struct NewlineCase {
    std::string in;
    std::string out;
};

const NewlineCase NEWLINES[] = {
    {"", ""},
    {"no breaks", "no breaks"},
    {"a\nb\n", "a\nb\n"},
    {"a\r\nb", "a\nb"},
    {"a\r\r\nb", "a\n\nb"},
    {"a\rb", "a\nb"},
    {"a\r", "a\n"},
    {"\r", "\n"},
    {"\r\n", "\n"},
    {"\n\r", "\n\n"},
    {"\r\r", "\n\n"},
    {"x\r\n\r\ny\rz\r", "x\n\ny\nz\n"},
    {"\xC3\xA9\r\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC"},
};

TEST(NormalizeNewlines, Cases) {
    for (const auto& c : NEWLINES) EXPECT_EQ(normalize_newlines(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(NormalizeNewlines, HandsBackItsInputWithoutCr) {
    std::string s(1000, 'x');
    const char* buffer = s.data();
    std::string out = normalize_newlines(std::move(s));
    EXPECT_EQ(out.data(), buffer);  // moved through, not copied
}

TEST(NormalizeNewlines, WritesOverItsInput) {
    // Runs of every length between breaks of both kinds, so each run is moved back by a different
    // amount over bytes it overlaps.
    std::string in, want;
    for (int k = 0; k < 300; ++k) {
        const std::string run(static_cast<size_t>(k), static_cast<char>('a' + k % 26));
        in += run + (k % 3 ? "\r\n" : "\r");
        want += run + "\n";
    }
    const char* buffer = in.data();
    std::string out = normalize_newlines(std::move(in));
    EXPECT_EQ(out, want);
    EXPECT_EQ(out.data(), buffer);
}

TEST(DecodeText, DecodesThenNormalises) {
    EXPECT_EQ(decode_text("\xFF\xFE" "a\0\r\0\n\0b\0\r\0"s), "a\nb\n");
    EXPECT_EQ(decode_text("caf\xE9\r\nbar"), "caf\xC3\xA9\nbar");
    EXPECT_EQ(decode_text(""), "");
}

TEST(ToUtf8Bytes, ReturnsItsInputWhenDecodeRawWouldKeepIt) {
    const std::string inputs[] = {
        "", "a", "ab", "a\0b"s, "plain", "caf\xC3\xA9",
        // and everything decode_raw changes:
        "\xEF\xBB\xBF" "a", "\xFF\xFE" "a\0"s, "\xFE\xFF\0a"s, "\0a\0b"s, "h\0i\0"s, "caf\xE9", "\xFF",
        "\xEF\xBB\xBF", "\xFF\xFE",
    };
    for (const auto& in : inputs) {
        std::string storage;
        std::string_view got = to_utf8_bytes(in, storage);
        std::string want = decode_raw(in);
        EXPECT_EQ(got, want) << testing::PrintToString(in);
        EXPECT_TRUE(encoding::is_valid_utf8(got));
        bool unchanged = got.data() == in.data();
        EXPECT_EQ(unchanged, want == in && in.substr(0, 3) != "\xEF\xBB\xBF" && in.substr(0, 2) != "\xFF\xFE" &&
                                 in.substr(0, 2) != "\xFE\xFF")
            << testing::PrintToString(in);
    }
}

}  // namespace
}  // namespace brevora::encoding
