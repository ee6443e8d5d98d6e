// Legacy encodings: the single-byte tables (with the WHATWG patches over ICU) and the multi-byte
// encodings through ICU.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codecs/encoding/encoding.h"
#include "codecs/encoding/encoding_internal.h"
#include "replacement.h"

namespace brevora::encoding {
namespace {

struct LegacyCase {
    const char* label;
    std::string in;
    std::string out;
};

const LegacyCase LEGACY_CASES[] = {
    // windows-1252: 0x80 is the euro sign; the five holes pass through as C1 controls.
    {"windows-1252", "\x80", "\xE2\x82\xAC"},
    {"windows-1252", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    {"windows-1252", "caf\xE9 \x93q\x94", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
    {"latin1", "\xFF", "\xC3\xBF"},
    {"windows-1250", "\x81\x8A", "\xC2\x81\xC5\xA0"},
    {"windows-1251", "\xCF\xF0\xE8\x98", "\xD0\x9F\xD1\x80\xD0\xB8\xC2\x98"},
    {"windows-1253", "\xAA\xC1", R + "\xCE\x91"},
    {"windows-1255", "\xCA\xE0", "\xD6\xBA\xD7\x90"},
    {"windows-874", "\xA1\xDB\xFF\x81", "\xE0\xB8\x81" + R + R + "\xC2\x81"},
    {"KOI8-U", "\xAE\xBE\xC1", "\xD1\x9E\xD0\x8E\xD0\xB0"},
    {"KOI8-R", "\xC1", "\xD0\xB0"},
    // ICU's IBM866 table rotates 0x1A, 0x1C and 0x7F; WHATWG decodes ASCII as ASCII.
    {"ibm866", "\x1A\x1C\x7F\x80", "\x1A\x1C\x7F\xD0\x90"},
    {"iso-8859-2", "\xA1\x80", "\xC4\x84\xC2\x80"},
    {"iso-8859-3", "\xA5", R},
    {"iso-8859-16", "\xA4\xAA\xFF", "\xE2\x82\xAC\xC8\x98\xC3\xBF"},
    {"iso-8859-8-i", "\xE0", "\xD7\x90"},
    {"macintosh", "\xDB\xF0", "\xE2\x82\xAC\xEF\xA3\xBF"},
    {"x-mac-cyrillic", "\xA2\xFF", "\xD2\x90\xE2\x82\xAC"},
    {"x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
    // Shift_JIS: "日本語" and half-width katakana; a lone 0x80 is U+0080; ASCII stays ASCII.
    {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"sjis", "\xB1\x5C\x7E", "\xEF\xBD\xB1\\~"},
    {"Shift_JIS", "\x80", "\xC2\x80"},
    {"Shift_JIS", "\x1A\x1C\x7F", "\x1A\x1C\x7F"},
    {"Shift_JIS", "\x82", R},
    {"Shift_JIS", "\x82 x", R + " x"},
    {"Shift_JIS", "\xA0\xFD", R + R},
    {"euc-jp", "\xC6\xFC\xCB\xDC\x8E\xB1", "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB1"},
    {"euc-jp", "\x80\x9F", R + R},
    {"iso-2022-jp", "\x1B$BF|K\\\x1B(Bx", "\xE6\x97\xA5\xE6\x9C\xAC" "x"},
    {"euc-kr", "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD"},
    {"euc-kr", "\x80\xFF", R + R},
    {"big5", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"big5", "\x88\x62\x88\xA5", "\xC3\x8A\xCC\x84\xC3\xAA\xCC\x8C"},  // two code points each
    {"gbk", "\xD6\xD0\xCE\xC4\x80", "\xE4\xB8\xAD\xE6\x96\x87\xE2\x82\xAC"},
    {"gb18030", "\x81\x30\x81\x30\x80", "\xC2\x80\xE2\x82\xAC"},
    {"gb18030", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},  // four bytes to a supplementary character
    {"gb18030", "\xFF", R},
};

TEST(Legacy, DecodesThroughTheirLabels) {
    for (const auto& c : LEGACY_CASES) {
        auto enc = for_label(c.label);
        ASSERT_TRUE(enc.has_value()) << c.label;
        EXPECT_EQ(decode(c.in, *enc), c.out) << c.label << " " << testing::PrintToString(c.in);
    }
}

// Code pages no WHATWG label names, which RTF fonts ask for by their character set.
TEST(Legacy, CodePagesWithoutLabels) {
    const LegacyCase cases[] = {
        // IBM437, the OEM code page: box drawing and accented letters; ASCII stays ASCII.
        {"IBM437", "\xB3\xE4\xF8\x82\x1A\x7F", "\xE2\x94\x82\xCE\xA3\xC2\xB0\xC3\xA9\x1A\x7F"},
        // Johab: a syllable, a lone initial, a lone vowel, a lone final, the all-fill code.
        {"Johab", "\x88\x61\x88\x41\x84\x61\x84\x44\x84\x41",
         "\xEA\xB0\x80\xE3\x84\xB1\xE3\x85\x8F\xE3\x84\xB3\xE3\x80\x80"},
        // Symbols and Hanja come from the KS X 1001 rows: a space, an arrow, a Hanja.
        {"Johab", "\xD9\x31\xD9\xA1\xE0\x31", "\xE3\x80\x80\xE2\x87\x92\xE4\xBC\xBD"},
        // The user-defined lead byte, the jamo row Johab does not use, a cut-off code, a bad trail.
        {"Johab", "\xD8\x31", R + "1"},
        {"Johab", "\xDA\xA1", R},
        {"Johab", "a\x88", "a" + R},
        {"Johab", "\x88 \\", R + " \\"},
        {"Johab", "\x84\x52", R + "R"},  // no jamo of that value: the letter is kept
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(for_label(c.label).has_value()) << c.label;
        EXPECT_EQ(decode(c.in, Encoding{c.label}), c.out) << c.label << " " << testing::PrintToString(c.in);
    }
}

TEST(Legacy, EveryOutputIsValidUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (int b = 0x80; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        all.push_back('a');
    }
    for (const char* label : {"windows-1252", "windows-874", "ibm866", "koi8-u", "iso-8859-16", "shift_jis", "euc-jp",
                              "iso-2022-jp", "euc-kr", "big5", "gb18030", "x-user-defined", "x-mac-cyrillic"}) {
        std::string out = decode(all, *for_label(label));
        EXPECT_TRUE(is_valid_utf8(out)) << label;
        EXPECT_FALSE(out.empty()) << label;
    }
}

TEST(Legacy, UnknownCanonicalNameFallsBackToWindows1252) {
    EXPECT_EQ(decode("\x80", Encoding{"no-such-encoding"}), "\xE2\x82\xAC");
    EXPECT_EQ(decode("\x80", Encoding{"cp1252"}), "\xE2\x82\xAC");  // a label works too
}

TEST(Legacy, ConvertersArePerThread) {
    const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";
    const std::string want = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    std::string big;
    std::string big_want;
    for (int i = 0; i < 2000; ++i) {
        big += sjis;
        big_want += want;
    }
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            int good = 0;
            for (int i = 0; i < 50; ++i) {
                good += decode(big, *for_label("shift_jis")) == big_want;
                good += decode("\xC7\xD1", *for_label("euc-kr")) == "\xED\x95\x9C";
                good += decode("\x80", WINDOWS_1252) == "\xE2\x82\xAC";
            }
            ok[t] = good;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 150);
}

TEST(Detector, NamesMapToWhatwgEncodings) {
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"WINDOWS-1252", "windows-1252"}, {"ISO-8859-1", "windows-1252"}, {"ASCII", "windows-1252"},
        {"SHIFT_JIS", "Shift_JIS"},       {"GB18030", "gb18030"},         {"EUC-KR", "EUC-KR"},
        {"BIG5", "Big5"},                 {"UTF-16", "UTF-16LE"},         {"UTF-8", "UTF-8"},
        {"EUC-JP", "EUC-JP"},             {"KOI8-R", "KOI8-R"},           {"TIS-620", "windows-874"},
        {"ISO-8859-11", "windows-874"},   {"MAC-CYRILLIC", "x-mac-cyrillic"},
        {"ISO-8859-9", "windows-1254"},   {"WINDOWS-1258", "windows-1258"}, {"IBM866", "IBM866"},
        {"EUC-TW", "windows-1252"},       {"VISCII", "windows-1252"},     {"HZ-GB-2312", "windows-1252"},
        {"ISO-2022-KR", "windows-1252"},  {"UTF-32", "windows-1252"},     {"", "windows-1252"},
    };
    for (const auto& c : cases) EXPECT_EQ(encoding_for_detector_name(c.name).name, c.want) << c.name;
}

TEST(Detector, GuessesCommonTexts) {
    // Long enough for uchardet to be sure.
    std::string sjis;
    for (int i = 0; i < 30; ++i) sjis += "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xC5\x82\xB7\x81\x42";
    EXPECT_EQ(detect(sjis).name, "Shift_JIS");
    EXPECT_EQ(detect("").name, "windows-1252");
}

}  // namespace
}  // namespace brevora::encoding
