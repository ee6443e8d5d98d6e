/*
 * Checks the lookups that turn font data into characters and widths: glyph names, the generated
 * encoding tables, the encodings inside Type 1 and compact font programs, the standard fonts'
 * widths and the recognition of Cambria's glyphs. Most tests feed a small literal input and
 * compare one result. The compact font cases first build a whole program in memory with cff_index
 * and cff_program, so that its internal offsets agree with its bytes.
 */
#include <gtest/gtest.h>

#include "formats/pdf/fonts/cff.h"
#include "formats/pdf/fonts/font_tables.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

TEST(PdfGlyphNames, ToCharacter) {
    struct Case {
        const char* name;
        // One character at most: uni00410042 gives just its first, and f_f gives the single
        // ligature U+FB00. A name is cut at its first dot, so a.sc.alt reads as a and .sc leaves
        // nothing. Surrogates (D800) and values past 10FFFF are refused.
        std::optional<char32_t> ch;
    } cases[] = {
        {"A", U'A'},          {"uni00410042", U'A'}, {"uni004", std::nullopt}, {"u1F600", U'\U0001F600'},
        {"u110000", std::nullopt}, {"A.sc", U'A'},   {".sc", std::nullopt},   {"Q", U'Q'},
        {"emptyslot", std::nullopt}, {".notdef", std::nullopt}, {"fi", U'\uFB01'}, {"quoteright", U'\u2019'},
        {"diamond", U'\u2662'}, {"f_f", U'\uFB00'},  {"uniD800", std::nullopt}, {"a.sc.alt", U'a'},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(font::glyph_to_char(c.name), c.ch) << c.name;
}

TEST(PdfGlyphNames, BareIndex) {
    struct Case {
        const char* name;
        // The number must fit 16 bits, so 70000 is refused. A leading zero is refused too (g012),
        // though g0 itself is 0.
        std::optional<uint16_t> v;
    } cases[] = {{"g12", 12}, {"a7", 7}, {"g0", 0}, {"g+5", 5}, {"g012", std::nullopt}, {"g", std::nullopt},
                 {"g-1", std::nullopt}, {"g70000", std::nullopt}, {"x12", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(font::bare_index(c.name), c.v) << c.name;
}

TEST(PdfEncodings, TablesAsGenerated) {
    using namespace encoding_tables;
    // Zero marks a code with no character, so this counts the codes in use.
    auto count = [](const std::array<uint16_t, 256>& t) { return std::count_if(t.begin(), t.end(), [](uint16_t v) { return v != 0; }); };
    EXPECT_EQ(count(STANDARD_ENCODING), 149);
    EXPECT_EQ(count(SYMBOL_ENCODING), 188);
    EXPECT_EQ(count(MAC_ROMAN_ENCODING), 223);
    EXPECT_EQ(count(WIN_ANSI_ENCODING), 224);
    EXPECT_EQ(STANDARD_ENCODING[0x27], 0x2019);
    EXPECT_EQ(STANDARD_ENCODING[0xAE], 0xFB01);
    EXPECT_EQ(SYMBOL_ENCODING[0x6A], 0x03D5);
    EXPECT_EQ(SYMBOL_ENCODING[0xA0], 0);
    EXPECT_EQ(WIN_ANSI_ENCODING[0x81], 0x2022);
    EXPECT_EQ(WIN_ANSI_ENCODING[0xAD], 0x2D);
    EXPECT_EQ(MAC_ROMAN_ENCODING[0xDB], 0xA4);
    // Compared as string_view, because comparing the const char* names would order addresses
    // instead of text.
    EXPECT_TRUE(std::is_sorted(GLYPH_LIST.begin(), GLYPH_LIST.end(), [](const GlyphName& a, const GlyphName& b) {
        return std::string_view(a.name) < std::string_view(b.name);
    }));
}

TEST(PdfType1, BuiltinEncoding) {
    // A program that merely names StandardEncoding gives none, as does one with no encoding; the
    // compact font reader below returns the standard table instead.
    EXPECT_FALSE(type1::builtin_encoding("/Encoding StandardEncoding def"));
    auto e = type1::builtin_encoding("/Encoding 256 array\ndup 65 /A put\ndup 66 /B put\nreadonly def\neexec dup 67 /C put");
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)[65], U'A');
    EXPECT_EQ((*e)[66], U'B');
    EXPECT_EQ((*e)[67], 0u);  // after eexec
    EXPECT_FALSE(type1::builtin_encoding("no encoding here"));
}

// A compact font program: one font whose top dictionary gives the charset, the encoding (an offset,
// or 0 / 1 for the standard / expert one) and `glyphs` glyph programs; `charset` and `encoding`
// are the tables' bytes, placed after the glyphs.
std::string cff_index(const std::vector<std::string>& items) {
    // The count is two bytes, high byte first. An empty index is those two bytes alone, with no
    // offset size or offsets.
    std::string out{static_cast<char>(items.size() >> 8), static_cast<char>(items.size() & 0xFF)};
    if (items.empty()) return out;
    out += '\x04';
    uint32_t off = 1;
    auto put = [&](uint32_t v) {
        for (int k = 3; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    // Offsets count from 1 and there is one more than there are items, each marking where an item
    // ends and the next starts: {"F"} writes 1 and 2.
    put(off);
    for (const auto& it : items) put(off += static_cast<uint32_t>(it.size()));
    for (const auto& it : items) out += it;
    return out;
}

std::string cff_program(const std::string& charset, const std::string& encoding, int glyphs,
                        const std::vector<std::string>& strings, int standard_encoding = -1, bool cid = false) {
    // The five-byte integer form, used even for small values, so the top dictionary keeps one
    // length whatever offsets it holds.
    auto int32 = [](uint32_t v) {
        return std::string{'\x1d', static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
                           static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
    };
    std::string head = std::string("\x01\x00\x04\x04", 4) + cff_index({"F"});
    auto top_dict = [&](uint32_t glyphs_at, uint32_t charset_at, uint32_t encoding_at) {
        std::string d = int32(glyphs_at) + '\x11' + int32(charset_at) + '\x0f' + int32(encoding_at) + '\x10';
        // Three zero operands and the two-byte ROS operator, which marks the font as CID-keyed.
        if (cid) d += std::string("\x8b\x8b\x8b\x0c\x1e", 5);
        return d;
    };
    std::string tail = cff_index(strings) + cff_index({});
    // The dictionary holds offsets that depend on its own size, so it is measured with zeros
    // first. With no strings and no CID mark: 16 bytes of head, 29 of dictionary index and 4 of
    // tail put the glyphs at 49.
    size_t glyphs_at = head.size() + cff_index({top_dict(0, 0, 0)}).size() + tail.size();
    std::string programs = cff_index(std::vector<std::string>(static_cast<size_t>(glyphs), "\x0e"));
    uint32_t charset_at = static_cast<uint32_t>(glyphs_at + programs.size());
    uint32_t encoding_at = static_cast<uint32_t>(charset_at + charset.size());
    if (charset.empty()) charset_at = 0;  // ISOAdobe
    // 0 or 1 in place of an offset selects a predefined encoding; the default of -1 keeps the real
    // offset.
    if (standard_encoding >= 0) encoding_at = static_cast<uint32_t>(standard_encoding);
    return head + cff_index({top_dict(static_cast<uint32_t>(glyphs_at), charset_at, encoding_at)}) + tail + programs +
           charset + encoding;
}

TEST(PdfCompactFont, BuiltinEncoding) {
    // Glyphs A, fi and a name of the program's own strings, at codes 0x41, 0x0C and 0x80.
    std::string names = cff_program(std::string("\x00\x00\x22\x00\x6d\x01\x87", 7), std::string("\x00\x03\x41\x0c\x80", 5),
                                    4, {"uni0416"});
    // The charset leaves out glyph 0 and lists string ids 34 (A), 109 (fi) and 391, the first id
    // past the 391 standard strings and so the program's own uni0416.
    auto e = cff::builtin_encoding(names);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)[0x41], U'A');
    EXPECT_EQ((*e)[0x0C], U'\uFB01');
    EXPECT_EQ((*e)[0x80], U'\u0416');
    EXPECT_EQ((*e)[0x42], 0u);
    // Ranges of codes and of string ids, and a supplement naming one more code by its string id.
    std::string ranges = cff_program(std::string("\x01\x00\x42\x01", 4), std::string("\x81\x01\x61\x01\x01\x63\x00\x6d", 8), 3, {});
    // The charset range starts at id 66 with one more after it: a, b. In 0x81 the high bit
    // announces the supplement and the rest is format 1; codes 0x61 and 0x62 take the two glyphs,
    // then 0x63 is given id 109, fi.
    auto r = cff::builtin_encoding(ranges);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0x61], U'a');
    EXPECT_EQ((*r)[0x62], U'b');
    EXPECT_EQ((*r)[0x63], U'\uFB01');
    // The ISOAdobe charset names glyph 1 "space", glyph 2 "exclam".
    auto iso = cff::builtin_encoding(cff_program("", std::string("\x00\x02\x20\x21", 4), 3, {}));
    ASSERT_TRUE(iso);
    EXPECT_EQ((*iso)[0x20], U' ');
    EXPECT_EQ((*iso)[0x21], U'!');
    // The standard encoding is the standard table; the expert one, a CID-keyed font or no compact
    // program at all give none.
    EXPECT_EQ(cff::builtin_encoding(cff_program("", "", 2, {}, 0)),
              encoding_tables::to_encoding(encoding_tables::STANDARD_ENCODING));
    EXPECT_FALSE(cff::builtin_encoding(cff_program("", "", 2, {}, 1)));
    EXPECT_FALSE(cff::builtin_encoding(cff_program("", std::string("\x00\x01\x41", 3), 2, {}, -1, true)));
    EXPECT_FALSE(cff::builtin_encoding("OTTO\x00\x01"));
    // Cut short or with any byte changed, a program is read within its bytes.
    for (const std::string& p : {names, ranges})
        testing::read_damaged(p, [](const std::string& d) { cff::builtin_encoding(d); });
}

TEST(PdfBase14, WidthsFor) {
    auto w = base14::widths_for("TimesNewRomanPS-BoldMT");
    ASSERT_TRUE(std::holds_alternative<base14::Table>(w));
    // Comparing data pointers shows that the shared table itself is returned, not merely equal
    // widths.
    EXPECT_EQ(std::get<base14::Table>(w).data(), encoding_tables::TIMES_BOLD_WIDTHS.data());
    auto a = base14::widths_for("ABCDEF+Arial,BoldItalic");
    // The subset tag is ignored, Arial takes Helvetica's widths, and the italic shares the upright
    // bold table.
    EXPECT_EQ(std::get<base14::Table>(a).data(), encoding_tables::HELVETICA_BOLD_WIDTHS.data());
    auto c = base14::widths_for("Courier-Oblique");
    EXPECT_EQ(std::get<base14::Fixed>(c).width, 600);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(base14::widths_for("Calibri")));
    EXPECT_EQ(base14::lookup(encoding_tables::HELVETICA_WIDTHS, U' '), 278);
    EXPECT_EQ(base14::lookup(encoding_tables::TIMES_ROMAN_WIDTHS, U'A'), 722);
}

TEST(PdfCambria, NeedsEightConfirmations) {
    std::vector<std::pair<uint32_t, uint16_t>> pending;
    std::unordered_map<uint32_t, float> widths;
    for (uint32_t i = 0; i < 8; ++i) {
        pending.emplace_back(i, static_cast<uint16_t>(4 + i));  // A..H
        // Keyed by the same code as the pending pair, and in ems, while the table holds
        // thousandths.
        widths[i] = encoding_tables::CAMBRIA_GLYPHS[1 + i].width / 1000.0f;
    }
    auto r = cambria::resolve("ABCDEF+Cambria", pending, widths);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].second, U'A');
    auto seven = pending;
    seven.pop_back();
    EXPECT_FALSE(cambria::resolve("Cambria", seven, widths));
    // Three thousandths of an em is enough to stop one glyph from confirming, which leaves seven
    // of the eight.
    widths[0] += 0.003f;
    EXPECT_FALSE(cambria::resolve("Cambria", pending, widths));
    EXPECT_FALSE(cambria::resolve("Cambria-Bold", pending, widths));
}

}  // namespace
}  // namespace brevora::pdf
