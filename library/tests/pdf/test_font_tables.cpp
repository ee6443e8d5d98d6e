/*
 * Pins the lookups that turn font data into characters and widths: glyph names, encoding tables, a
 * Type 1 program's own encoding, standard font widths and Cambria glyph ids. The tests share no
 * mutable state and pass literal input straight to the functions. The width and Cambria tests also
 * take their expected values from the generated tables, so a regenerated table can affect several
 * tests at once.
 */
#include <gtest/gtest.h>

#include "formats/pdf/font_tables.h"

namespace brevora::pdf {
namespace {

// A suffix from the first dot on is dropped, so "a.sc.alt" gives a, while ".sc" leaves nothing to
// look up. "uni00410042" spells two characters and yields just the first, A. Hex forms fail when
// they are too short ("uni004"), name a surrogate ("uniD800") or pass U+10FFFF ("u110000").
TEST(PdfGlyphNames, ToCharacter) {
    struct Case {
        const char* name;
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

// An accepted name is a letter followed by a decimal number that fits 16 bits, so "g70000" fails.
// The letter matters: "x12" is refused where "g12" gives 12. A leading zero is refused in "g012",
// yet "g0" alone is valid, and a plus sign is tolerated where a minus is not.
TEST(PdfGlyphNames, BareIndex) {
    struct Case {
        const char* name;
        std::optional<uint16_t> v;
    } cases[] = {{"g12", 12}, {"a7", 7}, {"g0", 0}, {"g+5", 5}, {"g012", std::nullopt}, {"g", std::nullopt},
                 {"g-1", std::nullopt}, {"g70000", std::nullopt}, {"x12", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(font::bare_index(c.name), c.v) << c.name;
}

TEST(PdfEncodings, TablesAsGenerated) {
    using namespace encoding_tables;
    // Counts the codes that have a character; 0 marks a code without one, as the SYMBOL_ENCODING
    // check at 0xA0 shows.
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
    // The names are compared as string views, so the order is by byte value and uppercase names
    // sort before lowercase ones.
    EXPECT_TRUE(std::is_sorted(GLYPH_LIST.begin(), GLYPH_LIST.end(), [](const GlyphName& a, const GlyphName& b) {
        return std::string_view(a.name) < std::string_view(b.name);
    }));
}

// A font that merely names StandardEncoding returns nothing, just like text with no encoding at
// all; a result means the program listed its own codes. Reading ends at eexec, so the entry for
// code 67 stays 0.
TEST(PdfType1, BuiltinEncoding) {
    EXPECT_FALSE(type1::builtin_encoding("/Encoding StandardEncoding def"));
    auto e = type1::builtin_encoding("/Encoding 256 array\ndup 65 /A put\ndup 66 /B put\nreadonly def\neexec dup 67 /C put");
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)[65], U'A');
    EXPECT_EQ((*e)[66], U'B');
    EXPECT_EQ((*e)[67], 0u);  // after eexec
    EXPECT_FALSE(type1::builtin_encoding("no encoding here"));
}

TEST(PdfBase14, WidthsFor) {
    auto w = base14::widths_for("TimesNewRomanPS-BoldMT");
    ASSERT_TRUE(std::holds_alternative<base14::Table>(w));
    // Compares addresses, which proves that this very table was chosen and not another with equal
    // widths.
    EXPECT_EQ(std::get<base14::Table>(w).data(), encoding_tables::TIMES_BOLD_WIDTHS.data());
    // The six-letter subset prefix is ignored, Arial shares Helvetica's widths, and the bold
    // italic face uses the bold table.
    auto a = base14::widths_for("ABCDEF+Arial,BoldItalic");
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
        // Code i is paired with glyph id 4 + i and takes its width from table entry 1 + i. Table
        // widths are in thousandths, hence the division by 1000.
        pending.emplace_back(i, static_cast<uint16_t>(4 + i));  // A..H
        widths[i] = encoding_tables::CAMBRIA_GLYPHS[1 + i].width / 1000.0f;
    }
    auto r = cambria::resolve("ABCDEF+Cambria", pending, widths);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].second, U'A');
    auto seven = pending;
    seven.pop_back();
    EXPECT_FALSE(cambria::resolve("Cambria", seven, widths));
    // Shifts one width by 3 thousandths. Eight pairs are still pending, but just seven now agree
    // with the table, so the match is refused.
    widths[0] += 0.003f;
    EXPECT_FALSE(cambria::resolve("Cambria", pending, widths));
    EXPECT_FALSE(cambria::resolve("Cambria-Bold", pending, widths));
}

}  // namespace
}  // namespace brevora::pdf
