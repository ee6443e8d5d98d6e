/*
 * Checks the small text functions behind DOCX reading by calling them directly on short literal
 * inputs, without opening a real document. The groups run from name matching and text joining,
 * through heading levels, symbol fonts, table rendering and chunk cutting, to notes, picture
 * relationships and image markers. No fixture or state is shared, so the tests can run in any
 * order. Within a test, though, a string or table is often reused from one check to the next, so
 * the order of those lines matters. Longer groups list input and expected result in a local table,
 * loop over it and print the failing input.
 */
#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "formats/docx/block_model.h"
#include "formats/docx/path_check.h"
#include "formats/docx/side_parts.h"
#include "formats/docx/images_rels.h"
#include "formats/docx/walker/walker.h"
#include "formats/docx/structural/text.h"
#include "formats/docx/sym_table.h"
#include "formats/docx/walker/table_render.h"
#include "formats/docx/xml_text.h"
#include "codecs/unicode.h"

using namespace brevora;
using namespace brevora::docx;

using brevora::text::heading_level_from_name;

TEST(DocxTextHelpers, QnamePushCollapse) {
    // Only the local name after the last colon counts, and case matters: "a:b:c" matches "c",
    // while "w:P" does not match "p".
    EXPECT_TRUE(qname_eq("w:p", "p"));
    EXPECT_TRUE(qname_eq("p", "p"));
    EXPECT_FALSE(qname_eq("w:pPr", "p"));
    EXPECT_TRUE(qname_eq("a:b:c", "c"));
    EXPECT_TRUE(qname_eq("W:P", "P"));
    EXPECT_FALSE(qname_eq("w:P", "p"));
    std::string s;
    // One string grows through these calls. The piece " \n" adds nothing, but the tab that leads
    // "\tb" is kept, giving "a\tb" and then "a\tbc".
    push_text(s, "a");
    push_text(s, " \n");
    push_text(s, "\tb");
    push_text(s, "c");
    EXPECT_EQ(s, "a\tbc");  // pieces that touch join without a space
    // With the third argument true, the spaces at both ends of the piece stay in the text.
    push_text(s, " d ", true);
    EXPECT_EQ(s, "a\tbc d ");
    // A separator is one space, added only when there is text that does not already end in a
    // space. That is why "a\tbc d " and the empty string stay as they are and "e" becomes "e ".
    push_separator(s);
    EXPECT_EQ(s, "a\tbc d ");
    s = "e";
    push_separator(s);
    EXPECT_EQ(s, "e ");
    s.clear();
    push_separator(s);
    EXPECT_EQ(s, "");
    // The bytes C2 A0 are a no-break space, which counts as white space here. The literal is split
    // before "b" because b is a hex digit and would otherwise be read as part of the \xA0 escape.
    EXPECT_EQ(brevora::unicode::collapse_white_space("\t  a\n\xC2\xA0" "b "), "a b");
}

TEST(DocxTextHelpers, HeadingLevels) {
    struct Case {
        std::optional<std::string> style;
        std::optional<uint32_t> outline;
        std::optional<uint32_t> want;
    };
    // A recognised style name decides the level from the digits right after it. With no digits
    // there, a zero, or a number too large for 32 bits, the level is 1, so "Heading 2" with its
    // space gives 1. Other styles fall back on the outline value, which counts from zero:
    // "Subtitle" with outline 2 gives 3. An empty result means the paragraph is not a heading.
    const Case cases[] = {
        {"Heading1", {}, 1},  {"heading3", {}, 3},  {"Heading10", {}, 10}, {"Heading", {}, 1},
        {"Heading 2", {}, 1}, {"Heading0", {}, 1},  {"Heading99999999999", {}, 1},
        {"Title", {}, 1},     {"Titre2", {}, 2},    {"\xC3\xBC" "berschrift4", {}, 4},
        {"\xC3\x9C" "berschrift4", 1, 2},           {"Subtitle", 2, 3},   {"Subtitle", {}, {}},
        {"HeadingChar", {}, 1}, {{}, 0, 1},         {{}, 4294967295u, 0},
        {{}, 9, {}},  // body text
        {{}, 8, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docx_heading_level(c.style, c.outline), c.want) << c.style.value_or("-") << " " << c.outline.value_or(99);
    // The match is on the start of the style name, ignoring case, so "MyList" fails although it
    // contains the word.
    EXPECT_TRUE(walker::is_list_style("ListParagraph"));
    EXPECT_TRUE(walker::is_list_style("list"));
    EXPECT_FALSE(walker::is_list_style("MyList"));
    EXPECT_FALSE(walker::is_list_style("Lis"));
    for (const char* p : {"report.DOCX", "a/b.dotm", "x.docm", "y.Dotx"}) EXPECT_TRUE(is_word_ooxml(p)) << p;
    // The extension has to be the very end of the path and follow a dot: a bare "docx" or a
    // trailing space is refused.
    for (const char* p : {"report.docx.bak", "docx", "report.doc", "a.docx ", ""}) EXPECT_FALSE(is_word_ooxml(p)) << p;
}

TEST(DocxTextHelpers, SymbolFonts) {
    struct Case {
        const char* font;
        uint32_t code;
        std::optional<char32_t> want;
    };
    // Font names match without regard to case or outer spaces. Codes may also come in the F000
    // range, where the low byte is what is looked up: 0xF0B7 gives the same bullet as 0xB7.
    // Unknown fonts and unmapped codes give nullopt.
    const Case cases[] = {
        {"symbol", 0x20, 0x20},      {"symbol", 0x22, 0x2200},     {"symbol", 0x41, 0x391},
        {"symbol", 0x44, 0x394},     {"symbol", 0x6D, 0x3BC},      {"symbol", 0xA0, 0x20AC},
        {" Symbol ", 0xF0B7, 0x2022}, {"symbol", 0xF5, 0x2321},    {"symbol", 0x60, std::nullopt},
        {"wingdings", 0x21, 0x1F589}, {"wingdings", 0x6C, 0x26AB}, {"wingdings", 0x6E, 0x25FC},
        {"wingdings", 0x71, 0x2751}, {"wingdings", 0x76, 0x2756},  {"wingdings", 0x9F, 0x2022},
        {"wingdings", 0xA7, 0x25AA}, {"wingdings", 0xD8, 0x2B9A},  {"WINGDINGS", 0xFC, 0x2713},
        {"wingdings", 0xFE, 0x1F5F9}, {"wingdings", 0x20, std::nullopt}, {"Wingdings 1", 0x21, std::nullopt},
        {"wingdings 2", 0x21, 0x1F58A}, {"wingdings 2", 0x50, 0x1F5F8}, {"wingdings 2", 0x52, 0x2611},
        {"wingdings 2", 0x54, 0x2612}, {"wingdings 2", 0x98, 0x25CF}, {"wingdings 3", 0x21, 0x2B60},
        {"wingdings 3", 0x22, 0x2B62}, {"wingdings 3", 0xF0, 0x1F897}, {"webdings", 0x21, 0x1F577},
        {"webdings", 0x61, 0x2714},  {"webdings", 0xFF, 0x1F54A},  {"Arial", 0x41, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sym_lookup(c.font, c.code), c.want) << c.font << " " << c.code;

    // Zapf Dingbats in full, as runs in which code and character rise together.
    struct Run {
        uint32_t lo, hi;
        char32_t first;
    };
    // A code inside a run maps to first + (code - lo), so 0xA3 gives 0x2761 + 2 = 0x2763. Codes
    // between the runs, such as 0x7F to 0xA0 and 0xF0, must have no mapping.
    const Run runs[] = {
        {0x20, 0x20, 0x0020}, {0x21, 0x24, 0x2701}, {0x25, 0x25, 0x260E}, {0x26, 0x29, 0x2706}, {0x2A, 0x2A, 0x261B},
        {0x2B, 0x2B, 0x261E}, {0x2C, 0x47, 0x270C}, {0x48, 0x48, 0x2605}, {0x49, 0x6B, 0x2729}, {0x6C, 0x6C, 0x25CF},
        {0x6D, 0x6D, 0x274D}, {0x6E, 0x6E, 0x25A0}, {0x6F, 0x72, 0x274F}, {0x73, 0x73, 0x25B2}, {0x74, 0x74, 0x25BC},
        {0x75, 0x75, 0x25C6}, {0x76, 0x76, 0x2756}, {0x77, 0x77, 0x25D7}, {0x78, 0x7E, 0x2758}, {0xA1, 0xA7, 0x2761},
        {0xA8, 0xA8, 0x2663}, {0xA9, 0xA9, 0x2666}, {0xAA, 0xAA, 0x2665}, {0xAB, 0xAB, 0x2660}, {0xAC, 0xB5, 0x2460},
        {0xB6, 0xD4, 0x2776}, {0xD5, 0xD5, 0x2192}, {0xD6, 0xD7, 0x2194}, {0xD8, 0xEF, 0x2798}, {0xF1, 0xFE, 0x27B1},
    };
    size_t mapped = 0;
    for (uint32_t code = 0; code < 0x100; ++code) {
        std::optional<char32_t> want;
        // The runs do not overlap, so at most one of them sets the expected character.
        for (const Run& r : runs)
            if (code >= r.lo && code <= r.hi) want = r.first + (code - r.lo);
        EXPECT_EQ(sym_lookup("Zapf Dingbats", code), want) << code;
        EXPECT_EQ(sym_lookup("zapfdingbats", 0xF000 + code), want) << code;
        mapped += want.has_value();
    }
    // The runs cover 0x20 to 0x7E (95 codes), 0xA1 to 0xEF (79) and 0xF1 to 0xFE (14), which makes
    // 188.
    EXPECT_EQ(mapped, 188u);
    // Every table's size and range.
    struct Size {
        const char* font;
        size_t entries;
        uint32_t lo, hi;
    };
    // The count is checked as well as the range because the tables have holes: webdings spans 223
    // codes from 0x21 to 0xFF but maps 222.
    for (const Size& s : {Size{"symbol", 160, 0x20, 0xF5}, Size{"webdings", 222, 0x21, 0xFF},
                          Size{"wingdings", 221, 0x21, 0xFE}, Size{"wingdings 2", 216, 0x21, 0xF9},
                          Size{"wingdings 3", 207, 0x21, 0xF0}}) {
        size_t n = 0;
        // These start beyond the opposite ends of the scan, so the first mapped code sets both.
        uint32_t lo = 0x100, hi = 0;
        for (uint32_t code = 0; code < 0x100; ++code)
            if (sym_lookup(s.font, code)) ++n, lo = std::min(lo, code), hi = std::max(hi, code);
        EXPECT_EQ(n, s.entries) << s.font;
        EXPECT_EQ(lo, s.lo) << s.font;
        EXPECT_EQ(hi, s.hi) << s.font;
    }
}

TEST(DocxTextHelpers, TableRendering) {
    TableState t;
    // Without header flags the first row is the header, and a shorter row is padded with empty
    // cells to the widest one.
    t.rows = {{"a", "b"}, {"c"}};
    EXPECT_EQ(render_table_markdown(t), "| a | b |\n| --- | --- |\n| c |  |");
    t.rows = {{"a", "b"}};
    EXPECT_EQ(render_table_markdown(t), "| a | b |\n| --- | --- |");  // one row is a table too
    t.rows = {{"1"}, {"2"}, {"3"}};
    // The separator line follows the leading header rows. When all rows are headers, no separator
    // is written.
    t.header_rows = {true, true, false};
    EXPECT_EQ(render_table_markdown(t), "| 1 |\n| 2 |\n| --- |\n| 3 |");
    t.header_rows = {true, true, true};
    EXPECT_EQ(render_table_markdown(t), "| 1 |\n| 2 |\n| 3 |");
    t.rows = {{"x|y\nz\r\n"}};
    // Clears the three flags left from the check above, since the table now has a single row. In
    // the result the pipe is escaped and each line-break character becomes a space, so the final
    // "\r\n" leaves two spaces before the closing one.
    t.header_rows = {};
    EXPECT_EQ(render_table_markdown(t), "| x\\|y z   |\n| --- |");
    t.rows = {{}, {}};
    EXPECT_EQ(render_table_markdown(t), "");
    // The inline form joins cells with a pipe and rows with a semicolon, and does not pad the
    // short row.
    t.rows = {{"x", "y"}, {"z"}};
    EXPECT_EQ(render_table_inline(t), "x | y; z");
}

TEST(DocxTextHelpers, StructuralCutters) {
    EXPECT_EQ(semantic_chunks(" " + std::string(900, 'a') + " ", 902).size(), 1u);
    // "Three four five six." is exactly 20 characters, so it fits the limit, but neither neighbour
    // can join it.
    EXPECT_EQ(semantic_chunks("One two. Three four five six. Seven!", 20),
              (std::vector<std::string>{"One two.", "Three four five six.", "Seven!"}));
    // Blank input still gives one empty chunk, not an empty list.
    EXPECT_EQ(semantic_chunks("   ", 1), (std::vector<std::string>{""}));
    auto pieces = recursive_char_chunks(std::string(1500, 'x'), 700, 100);
    // Each piece starts 700 - 100 = 600 after the last: 0 to 700, 600 to 1300, then 1200 to 1500.
    // The assertion stops the test before a missing piece is indexed.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 700u);
    EXPECT_EQ(pieces[1].size(), 700u);
    EXPECT_EQ(pieces[2].size(), 300u);
    // A cut inside a multi-byte character moves to its start.
    auto utf8 = recursive_char_chunks("ab\xC3\xA9" "cd", 3, 1);
    // Byte 3 falls between C3 and A9, so the cut moves back to 2.
    EXPECT_EQ(utf8[0], "ab");
    EXPECT_EQ(recursive_char_chunks(" short ", 700, 100), (std::vector<std::string>{" short "}));
    // The result is everything after "Heading ", not just the number.
    EXPECT_EQ(heading_level_from_name("Heading 1 Char"), "1 Char");
    EXPECT_EQ(heading_level_from_name("Title"), "");
}

TEST(DocxTextHelpers, NotesAndPartText) {
    EXPECT_EQ(first_tag_attr("<w:footnote w:type=\"separator\" w:id=\"-1\">", "w:type"), "separator");
    EXPECT_EQ(first_tag_attr("<w:footnote w:type=\"separator\" w:id=\"-1\">", "w:id"), "-1");
    // The attribute name must match whole, so "xw:id" is not taken for "w:id". The next check
    // shows that spaces around the equals sign are not accepted either.
    EXPECT_EQ(first_tag_attr("<w:footnote xw:id=\"3\">", "w:id"), std::nullopt);
    EXPECT_EQ(first_tag_attr("<w:footnote w:id = \"3\">", "w:id"), std::nullopt);
    // The root element no longer swallows the first note; a self-closing note is empty.
    const std::string notes =
        "<w:footnotes xmlns:w=\"w\"><w:footnote w:id=\"1\"><w:p><w:r><w:t>First</w:t></w:r></w:p></w:footnote>"
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:t>sep</w:t></w:r></w:p></w:footnote>"
        "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"/>"
        "<w:footnote w:id=\"5\"/>"
        "<w:footnote w:id=\"2\"><w:p><w:r><w:t>  </w:t></w:r></w:p></w:footnote>"
        "<w:footnote w:id=\"3\"><w:p><w:r><w:t xml:space=\"preserve\"> a </w:t><w:tab/><w:t>b&amp;c</w:t>"
        "<w:t/></w:r></w:p></w:footnote></w:footnotes>";
    NotesMap map = extract_notes_map(notes, "footnote");
    // Only notes 1 and 3 remain: separator notes, self-closing notes and those with nothing but
    // spaces are left out.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map["1"], "First");
    // The kept space and the tab collapse into one space, the leading space is trimmed and the
    // entity is decoded.
    EXPECT_EQ(map["3"], "a b&c");
    // Touching text elements join as they stand; a paragraph end or a break parts the words.
    NotesMap joined = extract_notes_map(
        "<w:footnotes><w:footnote w:id=\"4\"><w:p><w:r><w:t xml:space=\"preserve\">See </w:t></w:r><w:hyperlink>"
        "<w:r><w:t>the site</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r></w:p><w:p><w:r><w:t>Second</w:t></w:r>"
        "<w:r><w:br/><w:t>line</w:t></w:r></w:p></w:footnote></w:footnotes>",
        "footnote");
    EXPECT_EQ(joined["4"], "See the site. Second line");
    auto unclosed = extract_text_from_xml("<w:p><w:t>never closed");
    ASSERT_FALSE(unclosed.ok());
    EXPECT_EQ(unclosed.error().message, "Unclosed text tag in DOCX XML near: <w:p><w:t>never closed");
    // Input that ends right after the name is not taken for a text tag and succeeds. Once a space
    // follows the name, a missing closing bracket is an error.
    EXPECT_EQ(extract_text_from_xml("<w:t").ok(), true);
    EXPECT_EQ(extract_text_from_xml("<w:t x").error().message, "Malformed text tag in DOCX XML");
}

TEST(DocxTextHelpers, PictureRelationshipsAndMarkers) {
    RelationshipMap m = parse_rels_xml_images(
        "<Relationships><Relationship Id=\"a\" Type=\"x/image\" Target=\"media/image1.png\"/>"
        "<Relationship Id=\"b\" Type=\"x/image\" Target=\"word/media/image1.png\"/>"
        "<Relationship Id=\"c\" Type=\"x/image\" Target=\"../media/image1.png\"/>"
        "<Relationship Id=\"d\" Type=\"x/image\" Target=\"/word/media/image1.png\"/>"
        "<Relationship Id=\"e\" Type=\"x/imagePart\" Target=\"media/x.png\"/>"
        "<Relationship Id=\"f\" Type=\"x/image\" Target=\"m&amp;n.png\"/></Relationships>");
    // The first four targets spell one path differently, and all resolve to the same entry name
    // under word/.
    EXPECT_EQ(m["a"], "word/media/image1.png");
    EXPECT_EQ(m["b"], "word/media/image1.png");
    EXPECT_EQ(m["c"], "word/media/image1.png");
    EXPECT_EQ(m["d"], "word/media/image1.png");  // from the package root
    // The type must end in "image" as a whole segment, so "x/imagePart" is not a picture.
    EXPECT_EQ(m.count("e"), 0u);
    EXPECT_EQ(m["f"], "word/m&n.png");
    // The description is trimmed, and the line break before the marker appears only when there is
    // text to part it from.
    EXPECT_EQ(text_with_image_marker("", true, std::string("  logo ")), "[Image: logo]");
    EXPECT_EQ(text_with_image_marker("Figure", true, std::nullopt), "Figure\n[Image]");
    EXPECT_EQ(text_with_image_marker("Figure", false, std::string("x")), "Figure");
    // The name is 16 characters followed by the extension in lower case.
    EXPECT_EQ(image_hash_name("abc", "word/media/A.JPEG").value_or("").substr(16), ".jpeg");
    EXPECT_FALSE(image_hash_name("abc", "word/media/a.emf").has_value());
}

TEST(DocxTextHelpers, RelationshipCountIsBounded) {
    std::string xml = "<Relationships>";
    // The bound is inclusive, so this writes one relationship more than the limit. The ids differ,
    // so the map's size counts the entries accepted.
    for (size_t i = 0; i <= limits::DOCX_MAX_RELATIONSHIPS; ++i)
        xml += "<Relationship Id=\"r" + std::to_string(i) + "\" Type=\"x/image\" Target=\"media/a.png\"/>";
    xml += "</Relationships>";
    RelationshipMap m = parse_rels_xml_images(xml);
    EXPECT_EQ(m.size(), limits::DOCX_MAX_RELATIONSHIPS);
    // The entry left out is the last one read; those before it are kept.
    EXPECT_EQ(m.count("r" + std::to_string(limits::DOCX_MAX_RELATIONSHIPS)), 0u);
}
