// Code pages, font table, stylesheet and the byte scanners they share.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/rtf/encoding.h"
#include "formats/rtf/fonts.h"
#include "formats/rtf/scan.h"
#include "formats/rtf/styles.h"

namespace enc = brevora::rtf::encoding;
namespace fonts = brevora::rtf::fonts;
namespace scan = brevora::rtf::scan;
namespace styles = brevora::rtf::styles;

namespace {

using namespace std::literals;

// Puts the first byte of tail at exactly the given offset by padding the six-byte "{\rtf1" with
// spaces. The offset must be at least 6, or resize would cut the signature.
std::string at_offset(size_t offset, std::string_view tail) {
    std::string doc = "{\\rtf1";
    doc.resize(offset, ' ');
    doc += tail;
    return doc;
}

// The search covers the first 512 bytes. "\ansicpg" is 8 bytes and "\ansicpg1251" is 12, so offset
// 500 ends at 512 and is read whole. At 501 the number read is 125, which is no known code page
// and falls back to windows-1252. At 504 the keyword just fits but has no digits, and at 505 it is
// itself cut.
TEST(RtfCodePage, DocumentCodePage) {
    struct Case {
        std::string doc;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1\\ansi\\ansicpg1251\\deff0", "windows-1251"},
        {"{\\rtf1\\ansi\\ansicpg932 x", "Shift_JIS"},
        {"{\\rtf1\\ansi\\ansicpg1257 x", "windows-1257"},
        {"{\\rtf1\\ansi\\ansicpg874 x", "windows-874"},
        {"{\\rtf1\\ansi\\ansicpg x", "windows-1252"},      // no digits: 0
        {"{\\rtf1\\ansi x", "windows-1252"},
        {"{\\rtf1\\ansicpg99999999999999999999 x", "windows-1252"},  // overflow
        {at_offset(500, "\\ansicpg1251"), "windows-1251"},  // digits end exactly at byte 512
        {at_offset(501, "\\ansicpg1251"), "windows-1252"},  // only "125" inside the window
        {at_offset(504, "\\ansicpg1251"), "windows-1252"},  // no digit inside the window
        {at_offset(505, "\\ansicpg1251"), "windows-1252"},  // keyword not wholly inside
    };
    // Only the first 40 bytes are printed, since the padded documents run past 500.
    for (const auto& c : cases) EXPECT_EQ(enc::detect_ansicpg(c.doc).name, c.expected) << c.doc.substr(0, 40);
}

TEST(RtfCodePage, Tables) {
    // A number without an entry of its own, such as 850 or UINT32_MAX, gives windows-1252 rather
    // than an error.
    const std::vector<std::pair<uint32_t, std::string_view>> code_pages = {
        {932, "Shift_JIS"},     {936, "GBK"},           {949, "EUC-KR"},        {950, "Big5"},
        {1250, "windows-1250"}, {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},
        {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"},
        {1258, "windows-1258"}, {874, "windows-874"},   {437, "IBM437"},        {10000, "macintosh"},
        {1361, "Johab"},        {0, "windows-1252"},    {850, "windows-1252"},  {UINT32_MAX, "windows-1252"}};
    for (auto [cp, name] : code_pages) EXPECT_EQ(enc::codepage_to_encoding(cp).name, name) << cp;
    // Font charset numbers are a separate numbering from code pages: 204 means windows-1251 and
    // 238 means windows-1250. Unlisted ones such as 254 fall back to windows-1252 here as well.
    const std::vector<std::pair<uint32_t, std::string_view>> charsets = {
        {128, "Shift_JIS"},     {129, "EUC-KR"},        {134, "GBK"},           {136, "Big5"},
        {161, "windows-1253"},  {162, "windows-1254"},  {177, "windows-1255"},  {178, "windows-1256"},
        {204, "windows-1251"},  {238, "windows-1250"},  {0, "windows-1252"},    {2, "windows-1252"},
        {163, "windows-1258"},  {186, "windows-1257"},  {255, "IBM437"},        {77, "macintosh"},
        {130, "Johab"},         {222, "windows-874"},   {1, "windows-1252"},    {254, "windows-1252"}};
    for (auto [cs, name] : charsets) EXPECT_EQ(enc::charset_to_encoding(cs).name, name) << cs;
}

// Charset 2 marks a symbol font whatever its name. Otherwise the name decides, trimmed and
// compared without case. A known name may be followed by a space and more text, as in "Wingdings
// 2" or "Symbol MT", but "Wingdings2" and "SymbolPS" run straight on and do not match. With
// neither charset nor name the answer is false.
TEST(RtfCodePage, SymbolFonts) {
    struct Case {
        std::optional<uint32_t> charset;
        std::optional<std::string_view> name;
        bool symbol;
    };
    const std::vector<Case> cases = {
        {2, "Arial", true},         {0, "Symbol", true},        {std::nullopt, " WINGDINGS ", true},
        {0, "Wingdings 2", true},   {0, "Symbol MT", true},     {0, "Monotype Sorts", true},
        {0, "OpenSymbol", true},    {0, "SymbolPS", false},     {0, "Wingdings2", false},
        {0, std::nullopt, false},   {std::nullopt, std::nullopt, false}, {0, "Times New Roman", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enc::is_symbol_font(c.charset, c.name), c.symbol) << c.name.value_or("(none)");
}

TEST(RtfCodePage, ByteOrderMarkSniff) {
    // A byte order mark overrides the encoding passed in and is dropped from the result: C3 A9 is
    // read as one UTF-8 character, not as two windows-1252 ones.
    EXPECT_EQ(enc::decode_sniffed("\xEF\xBB\xBFh\xC3\xA9", enc::WINDOWS_1252), "h\xC3\xA9");
    // The sv suffix is needed because the text holds zero bytes; as a plain C string it would end
    // at the first of them.
    EXPECT_EQ(enc::decode_sniffed("\xFF\xFEh\x00i\x00"sv, enc::WINDOWS_1252), "hi");
    EXPECT_EQ(enc::decode_sniffed("\xFE\xFF\x00h\x00i"sv, enc::WINDOWS_1252), "hi");
    // Without a mark the passed encoding applies, so byte E9 becomes é here and a Cyrillic letter
    // under windows-1251 below.
    EXPECT_EQ(enc::decode_sniffed("caf\xE9", enc::WINDOWS_1252), "caf\xC3\xA9");
    EXPECT_EQ(enc::decode_sniffed("\xE9", enc::WINDOWS_1251), "\xD0\xB9");  // й
    // Two of the three mark bytes are not a mark, so each is decoded on its own: EF gives C3 AF
    // and BB gives C2 BB.
    EXPECT_EQ(enc::decode_sniffed("\xEF\xBB", enc::WINDOWS_1252), "\xC3\xAF\xC2\xBB");
}

// The digits must follow the keyword directly. No digits, a minus sign or a value above 4294967295
// yields no value, not zero, so callers can tell "absent" from "0". An empty keyword, or one
// longer than the entry, also yields none.
TEST(RtfScan, ReadParam) {
    struct Case {
        std::string_view entry, keyword;
        std::optional<uint32_t> value;
    };
    const std::vector<Case> cases = {
        {"{\\f1\\fcharset204 Arial;}", "\\fcharset", 204},
        {"{\\f1\\fcharset Arial;}", "\\fcharset", std::nullopt},
        {"{\\f1\\fcharset-3 Arial;}", "\\fcharset", std::nullopt},
        {"{\\f1\\fcharset4294967295;}", "\\fcharset", 4294967295u},
        {"{\\f1\\fcharset4294967296;}", "\\fcharset", std::nullopt},
        {"{\\f1\\fcharsetx12 \\fcharset5;}", "\\fcharset", std::nullopt},  // only the first occurrence
        {"{\\f1;}", "", std::nullopt},
        {"ab", "abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scan::read_param(c.entry, c.keyword), c.value) << c.entry;
}

// The name is the text left after the last control word, with nested groups such as \falt and
// \panose skipped, up to ";" or "}" or the end of the input. An empty name comes back as nullopt,
// not as an empty string.
TEST(RtfScan, TrailingName) {
    struct Case {
        std::string_view entry;
        enc::Encoding encoding;
        std::optional<std::string> name;
    };
    // Bytes from \'hh escapes and plain characters have to be gathered before decoding, because a
    // Shift_JIS character can span two of them, as \'83\'6c does. In "x\'4" the escape lacks its
    // second digit, so it restarts the name, dropping the "x" and leaving "4".
    const std::vector<Case> cases = {
        {"{\\f0\\froman\\fcharset0 Times New Roman{\\*\\falt Times};}", enc::WINDOWS_1252, "Times New Roman"},
        {"{\\f0\\froman\\fcharset0 Times New Roman;}", enc::WINDOWS_1252, "Times New Roman"},
        {"{\\f12 \\'83\\'6c\\'83\\'43;}", enc::SHIFT_JIS, "\xE3\x83\x8D\xE3\x82\xA4"},  // ネイ
        {"{\\f3 Old\\u1234 New;}", enc::WINDOWS_1252, "New"},  // a control word restarts the name
        {"{\\f4 \\'zzAB;}", enc::WINDOWS_1252, "AB"},          // bad hex appends nothing
        {"{\\f5 Name}", enc::WINDOWS_1252, "Name"},            // closing brace ends it too
        {"{\\f6 ;}", enc::WINDOWS_1252, std::nullopt},
        {"{\\f7 a\\", enc::WINDOWS_1252, "a\\"},               // backslash as the last byte
        {"{\\f8 x\\'4", enc::WINDOWS_1252, "4"},               // a cut escape is a control symbol
        {"{\\f9 {\\*\\panose 0}Arial;}", enc::WINDOWS_1252, "Arial"},
    };
    for (const auto& c : cases) EXPECT_EQ(scan::read_trailing_name(c.entry, c.encoding), c.name) << c.entry;
}

// Each direct inner group is handed over with its braces. Escaped braces do not count towards
// nesting, so "A\}B" stays within one entry. The table's own closing brace must be found first:
// without it even complete entries are not reported, while a missing brace for the document does
// no harm.
TEST(RtfScan, TableEntries) {
    struct Case {
        std::string_view doc;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}}}", {"{\\f0 A;}", "{\\f1 B;}"}},
        {"{\\rtf1{\\fonttbl\\f0 A;\\f1 B;}}", {}},                          // old style, no inner groups
        {"{\\rtf1{\\fonttbl{\\f0 A\\}B;}{\\f1 \\{C;}}}", {"{\\f0 A\\}B;}", "{\\f1 \\{C;}"}},
        {"{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}", {}},                         // table never closed
        {"{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}}", {"{\\f0 A;}", "{\\f1 B;}"}},  // document never closed
        {"{\\rtf1}", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // The callback gets a view, so each entry is copied into a string to be kept and compared.
        scan::for_each_entry(c.doc, "{\\fonttbl", [&](std::string_view e) { got.emplace_back(e); });
        EXPECT_EQ(got, c.entries) << c.doc;
    }
}

// Bare and grouped entries are mixed in one table. The \panose group in entry 2 must not end it,
// since its \fcharset186 comes after that group, and entry 3 sits in braces between bare
// neighbours.
TEST(RtfFonts, EntriesWithoutGroups) {
    // macOS writes its font table without a group around each entry; Word's tables have groups.
    // A bare entry runs from its "\f" and number to its ";" and keeps any group inside it.
    const std::string doc =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\n"
        "\\f1\\fnil\\fcharset222 Thonburi;\\f2\\fnil{\\*\\panose 00}\\fcharset186 Arial;  "
        "{\\f3\\fcharset204 Arial Cyr;}\\f4\\fcharset2 Symbol;\\f5\\fcharset238 Open}}\\f1 x}";
    // The second argument is the encoding for fonts without \fcharset. Each entry here names its
    // charset, so a windows-1252 result for f1, f2, f3 or f5 means that its charset was missed.
    fonts::FontMap map = fonts::parse(doc, enc::detect_ansicpg(doc));
    const std::vector<std::pair<int32_t, std::string_view>> expected = {
        {0, "windows-1252"}, {1, "windows-874"},  {2, "windows-1257"},
        {3, "windows-1251"}, {4, "windows-1252"}, {5, "windows-1250"}};  // f5 ends with the table
    // The loop below looks only at the listed numbers; this count catches extra entries, such as
    // one made from the \f1 in the body.
    EXPECT_EQ(map.size(), expected.size());
    for (auto [number, name] : expected) {
        // Stops before at(), which would throw for a missing number.
        ASSERT_TRUE(map.count(number)) << number;
        EXPECT_EQ(map.at(number).encoding.name, name) << number;
    }
    // The symbol flag is separate from the encoding: charset 2 sets the flag while the encoding
    // stays windows-1252.
    EXPECT_TRUE(map.at(4).symbol);
    // Another control word between groups starts no entry: the groups after it are still read.
    const std::string word_first = "{\\rtf1{\\fonttbl \\uc1 x{\\f0\\fcharset222 Tahoma;}{\\f1\\fcharset186 Arial;}}}";
    fonts::FontMap grouped = fonts::parse(word_first, enc::WINDOWS_1252);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped.at(0).encoding.name, "windows-874");
    EXPECT_EQ(grouped.at(1).encoding.name, "windows-1257");
    // The stylesheet keeps reading groups only: text between them is passed over.
    std::vector<std::string> styles;
    scan::for_each_entry("{\\stylesheet\\s1 bare;{\\s2 grouped;}}", "{\\stylesheet",
                         [&](std::string_view e) { styles.emplace_back(e); });
    EXPECT_EQ(styles, std::vector<std::string>{"{\\s2 grouped;}"});
}

TEST(RtfFonts, Entries) {
    const std::string doc =
        "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl"
        "{\\f0\\froman\\fcharset0 Times New Roman;}"
        "{\\f1\\fnil\\fcharset2 Webdings;}"
        "{\\f3\\froman\\fcharset0 Symbol;}"
        "{\\f4\\fswiss\\fcharset204 Arial Cyr;}"
        "{\\f5\\fswiss Helvetica;}"
        "{\\f6\\fcharset163 Tahoma;}"
        "{\\flomajor\\f31500 Major;}"
        "{\\f99999999999 Big;}"
        "{\\f7\\fcharset0 First;}{\\f7\\fcharset128 Second;}"
        "}}";
    // The document's code page is 1250, and only f5, which has no \fcharset, takes it; f0 states
    // charset 0 and gets windows-1252. f1 is a symbol font by charset and f3 by name.
    fonts::FontMap map = fonts::parse(doc, enc::detect_ansicpg(doc));
    struct Expect {
        int32_t number;
        std::string_view encoding;
        bool symbol;
    };
    // Two entries leave nothing in the map: the one opening with \flomajor, although \f31500
    // follows, and the one whose number overflows. f7 is defined twice and the later definition
    // wins, so charset 128 gives Shift_JIS.
    const std::vector<Expect> expected = {
        {0, "windows-1252", false}, {1, "windows-1252", true},  {3, "windows-1252", true},
        {4, "windows-1251", false}, {5, "windows-1250", false}, {6, "windows-1258", false},
        {7, "Shift_JIS", false},
    };
    EXPECT_EQ(map.size(), expected.size());
    for (const auto& e : expected) {
        ASSERT_TRUE(map.count(e.number)) << e.number;
        EXPECT_EQ(map.at(e.number).encoding.name, e.encoding) << e.number;
        EXPECT_EQ(map.at(e.number).symbol, e.symbol) << e.number;
    }
    // A document without a font table gives an empty map, not an error.
    EXPECT_TRUE(fonts::parse("{\\rtf1 no table}", enc::WINDOWS_1252).empty());
}

// An outline level from 0 to 8 decides first and becomes level + 1, capped at 6: 4 gives 5 and 8
// gives 6. Otherwise the style name must hold a heading word in one of several languages. Its
// number is the level, or 1 when there is none, as for "Heading".
TEST(RtfStyles, HeadingLevels) {
    struct Case {
        std::string_view entry;
        enc::Encoding encoding;
        std::optional<std::pair<int32_t, uint8_t>> style;
    };
    // Spaces, underscores, "+" and "-" before the number are passed over, and "Heading_9" is
    // capped to 6. A number beyond 32 bits, such as 4294967296, gives no heading at all. Names
    // with \'hh escapes match only when decoded with the right encoding, so those cases pass their
    // own.
    const std::vector<Case> cases = {
        {"{\\s1\\ql \\outlinelevel0 Title Text;}", enc::WINDOWS_1252, std::pair{1, uint8_t{1}}},
        {"{\\s1\\outlinelevel4 x;}", enc::WINDOWS_1252, std::pair{1, uint8_t{5}}},
        {"{\\s1\\outlinelevel8 x;}", enc::WINDOWS_1252, std::pair{1, uint8_t{6}}},
        {"{\\s1\\outlinelevel9 heading 3;}", enc::WINDOWS_1252, std::pair{1, uint8_t{3}}},  // 9: the name decides
        {"{\\s1\\outlinelevel9 Body;}", enc::WINDOWS_1252, std::nullopt},
        {"{\\s2 heading 2;}", enc::WINDOWS_1252, std::pair{2, uint8_t{2}}},
        {"{\\s2 Heading;}", enc::WINDOWS_1252, std::pair{2, uint8_t{1}}},
        {"{\\s3 \\'dcberschrift 3;}", enc::WINDOWS_1252, std::pair{3, uint8_t{3}}},
        {"{\\s4 \\'8c\\'a9\\'8f\\'6f\\'82\\'b5 1;}", enc::SHIFT_JIS, std::pair{4, uint8_t{1}}},
        {"{\\s5 Kopfzeile;}", enc::WINDOWS_1252, std::nullopt},
        {"{\\s6 Title;}", enc::WINDOWS_1252, std::nullopt},
        {"{\\s7 Heading_9;}", enc::WINDOWS_1252, std::pair{7, uint8_t{6}}},
        {"{\\s8 heading 0;}", enc::WINDOWS_1252, std::pair{8, uint8_t{0}}},
        {"{\\s9 heading 257;}", enc::WINDOWS_1252, std::pair{9, uint8_t{1}}},
        {"{\\s9 heading +2;}", enc::WINDOWS_1252, std::pair{9, uint8_t{2}}},
        {"{\\s9 heading 4294967296;}", enc::WINDOWS_1252, std::nullopt},
        {"{\\s9 Heading - 2;}", enc::WINDOWS_1252, std::pair{9, uint8_t{2}}},
        {"{\\s10 \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea 2;}", enc::WINDOWS_1251, std::pair{10, uint8_t{2}}},
        {"{\\s11 T\\'cdTULO 1;}", enc::WINDOWS_1252, std::pair{11, uint8_t{1}}},
        {"{\\*\\cs10 heading 1;}", enc::WINDOWS_1252, std::nullopt},  // character style
        {"{\\ql heading 1;}", enc::WINDOWS_1252, std::nullopt},       // default style without \s0
        {"{\\s12 heading 2}", enc::WINDOWS_1252, std::pair{12, uint8_t{2}}},
    };
    // An entry without a paragraph style number \sN gives nullopt even when its name is a heading,
    // because there would be no key to store it under.
    for (const auto& c : cases) EXPECT_EQ(styles::parse_style(c.entry, c.encoding), c.style) << c.entry;
}

TEST(RtfStyles, Stylesheet) {
    const std::string doc =
        "{\\rtf1{\\stylesheet{\\ql Normal;}{\\s1 heading 1;}{\\s2 heading 2;}{\\s2 Body;}{\\s3 heading 3;}"
        "{\\s3 heading 4;}}}";
    // Later headings replace earlier ones for the same number, so \s3 ends at 4. \s2 keeps 2
    // because the second entry, "Body", yields no level to store.
    styles::StyleMap map = styles::parse(doc, enc::WINDOWS_1252);
    EXPECT_EQ(map, (styles::StyleMap{{1, 1}, {2, 2}, {3, 4}}));  // a non-heading entry removes nothing
    // The entry is complete but the stylesheet group is not closed, so nothing is read, just as
    // with an unclosed font table.
    EXPECT_TRUE(styles::parse("{\\rtf1{\\stylesheet{\\s1 heading 1;}", enc::WINDOWS_1252).empty());
}

}  // namespace
