// The section mode of the three dialects: headings, continuations at the size limit, the cut of
// an over-long section, and the metadata of heading and section records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mode_fixtures.h"
#include "modes/dialects.h"
#include "modes/section_pieces.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

using brevora::ChunkList;
using brevora::Json;
using brevora::RecordKind;
using namespace mode_fixtures;

namespace {

// A failed call is reported through EXPECT and then yields an empty list, so the test keeps
// running after it. Tests that index the result therefore assert its size first.
brevora::RecordList txt_sections(const std::string& text) {
    auto r = modes::txt_records(text, {.mode = Mode::Section});
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : brevora::RecordList{};
}

brevora::text::markdown::SpannedRecordList md_sections(const std::string& text) {
    auto r = modes::md_records(text, {.mode = Mode::Section});
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : brevora::text::markdown::SpannedRecordList{};
}

brevora::RecordList html_sections(const std::string& text) {
    auto r = modes::html_records(text, {.mode = Mode::Section});
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(r).value() : brevora::RecordList{};
}

std::vector<std::string> kinds(const brevora::RecordList& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.emplace_back(brevora::record_kind_name(r.kind));
    return out;
}

}  // namespace

TEST(SectionMode, BlankInputGivesNoRecords) {
    // Blank covers the empty string, ASCII white space and the two-byte UTF-8 form of U+00A0; a
    // check for ASCII spaces alone would let the last one through as a section.
    for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html})
        for (const char* text : {"", "  \n\t\n", "\xC2\xA0"}) EXPECT_TRUE(chunks(f, text, "section").empty()) << dialect_name(f);
    EXPECT_TRUE(html_sections("<!-- only a comment --> <script>x()</script>").empty());
    EXPECT_TRUE(md_sections(">\n\n> >").empty()) << "quote markers alone strip to nothing and open no section";
}

TEST(SectionMode, TxtHeadingsAndSections) {
    struct Case {
        std::string label, text;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {"no heading", "One paragraph here.\n\nAnother one.", {"section"}},
        {"two headings in a row", "# First\n\n# Second\n\nBody text.", {"heading", "heading", "section"}},
        {"heading last", "Body text.\n\n# Last", {"section", "heading"}},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds(txt_sections(c.text)), c.kinds) << c.label;

    auto rs = txt_sections("Intro.\n\n# Title\n\nBody one.\n\n- a\n- b\n\n```\nx\n```\n\n## Sub\n\nMore.");
    ASSERT_EQ(rs.size(), 5u);
    // Comparing the dumped text pins key order and explicit nulls as well as values. Text before
    // the first heading gets the name Preamble, level 0 and an empty path; char_count 6 is the
    // length of "Intro.".
    EXPECT_EQ(rs[0].metadata.dump(),
              R"({"section_heading":"Preamble","section_level":0,"heading_path":[],"paragraph_count":1,)"
              R"("block_types":["paragraph"],"char_count":6,"split_part":null,"split_total":null,"chunk_index":0,)"
              R"("document_metadata":{"source_type":"txt","total_input_blocks":7}})");
    EXPECT_EQ(rs[1].content, "Title");
    // Heading records leave out split_part and split_total altogether, where section records carry
    // them as null.
    EXPECT_EQ(rs[1].metadata.dump(),
              R"({"section_heading":"Title","section_level":1,"heading_path":["Title"],"paragraph_count":0,)"
              R"("block_types":["heading"],"char_count":5,"chunk_index":1,)"
              R"("document_metadata":{"source_type":"txt","total_input_blocks":7}})");
    // A list counts as a paragraph; a code block does not, though its type is listed.
    EXPECT_EQ(rs[2].content, "Body one.\n\n- a\n- b\n\n```\nx\n```");
    EXPECT_EQ(rs[2].metadata["paragraph_count"], 2);
    EXPECT_EQ(rs[2].metadata["block_types"], Json::array({"paragraph", "list", "code_block"}));
    EXPECT_EQ(rs[4].metadata["heading_path"], Json::array({"Title", "Sub"}));
    EXPECT_EQ(rs[4].metadata["section_level"], 2);
    EXPECT_EQ(rs[4].metadata["chunk_index"], 4);
}

TEST(SectionMode, GrowthLimitAt2000Bytes) {
    struct Case {
        std::string label;
        size_t second;  // bytes of the second paragraph after one of 1,000
        std::vector<size_t> sizes;
    };
    // The blank line that joins two paragraphs counts towards the limit: 1,000 + 2 + 998 = 2,000
    // still fits, and one byte more gives 2,001 and starts a continuation.
    const Case cases[] = {
        {"joined exactly 2000", 998, {2000}},
        {"joined 2001 starts a continuation", 999, {1000, 999}},
    };
    for (const auto& c : cases) {
        for (TextFormat f : {TextFormat::Txt, TextFormat::Md, TextFormat::Html}) {
            const std::string a = prose(1000, 'a'), b = prose(c.second, 'b');
            const std::string doc = f == TextFormat::Html ? "<h1>Head</h1><p>" + a + "</p><p>" + b + "</p>"
                                                      : "# Head\n\n" + a + "\n\n" + b;
            ChunkList cs = chunks(f, doc, "section");
            ASSERT_EQ(cs.size(), c.sizes.size() + 1) << c.label << " " << dialect_name(f);
            EXPECT_EQ(cs[0].content_type, "heading");
            for (size_t i = 0; i < c.sizes.size(); ++i) {
                const Json& m = cs[i + 1].metadata;
                EXPECT_EQ(cs[i + 1].content.size(), c.sizes[i]) << c.label << " " << dialect_name(f);
                EXPECT_EQ(m["section_heading"], "Head");
                EXPECT_EQ(m["heading_path"], Json::array({"Head"}));
                EXPECT_EQ(m["section_level"], 1);
                // A continuation is a section of its own under the same heading, not a part of a
                // cut one, so split_part stays null even when there are two records.
                EXPECT_TRUE(m["split_part"].is_null());
                EXPECT_EQ(m["chunk_index"], i + 1);
            }
        }
    }
}

TEST(SectionMode, TxtBlockLongerThanTheLimitStandsAlone) {
    std::string table;
    // The 120 rows come to about 3,600 bytes, far over the limit, and with no blank line between
    // them they stay one table block.
    for (int i = 0; i < 120; ++i) table += "| cell " + std::to_string(i) + " | some value here |\n";
    auto rs = txt_sections("# T\n\n" + table + "\nAfter the table.");
    ASSERT_EQ(kinds(rs), (std::vector<std::string>{"heading", "section", "section"}));
    EXPECT_GT(rs[1].content.size(), 2000u);
    EXPECT_EQ(rs[1].metadata["char_count"], rs[1].content.size());
    // Plain text keeps a single over-long block whole, so nothing was cut and both split fields
    // are null.
    EXPECT_TRUE(rs[1].metadata["split_part"].is_null());
    EXPECT_TRUE(rs[1].metadata["split_total"].is_null());
    EXPECT_EQ(rs[1].metadata["block_types"], Json::array({"table"}));
    EXPECT_EQ(rs[1].metadata["paragraph_count"], 0);
    EXPECT_EQ(rs[2].content, "After the table.");
    EXPECT_EQ(rs[2].metadata["section_heading"], "T");
}

TEST(SectionMode, CharCountIsBytes) {
    auto rs = txt_sections("# Café\n\nÉtude à la crème.");
    ASSERT_EQ(rs.size(), 2u);
    // Four letters but five bytes, since é takes two in UTF-8. The body is 17 characters and 20
    // bytes, so counting code points would fail on both records.
    EXPECT_EQ(rs[0].metadata["char_count"], 5);
    EXPECT_EQ(rs[1].metadata["char_count"], std::string("Étude à la crème.").size());
}

TEST(SectionMode, MdSpansAndStripping) {
    auto rs = md_sections("Intro *text*.\n\n## Title\n\n>\n\n- item **one**\n- item two");
    ASSERT_EQ(rs.size(), 3u);
    // Markdown gives text before the first heading a null section_heading; plain text and HTML
    // name it Preamble.
    EXPECT_TRUE(rs[0].record.metadata["section_heading"].is_null());
    EXPECT_EQ(rs[0].record.metadata["section_level"], 0);
    EXPECT_EQ(rs[0].record.content, "Intro text.");
    EXPECT_EQ(rs[1].record.content, "Title");
    EXPECT_EQ(rs[1].record.metadata["section_level"], 2);
    EXPECT_EQ(rs[1].record.metadata["char_count"], 5);
    EXPECT_EQ(rs[1].span, (brevora::text::markdown::BlockSpan{1, 1}));
    // The ">" paragraph leaves no trace.
    EXPECT_EQ(rs[2].record.content, "item one\nitem two");
    EXPECT_EQ(rs[2].record.metadata["block_types"], Json::array({"list"}));
    EXPECT_EQ(rs[2].record.metadata["paragraph_count"], 1);
    // The quote block that strips to nothing still keeps its index 2, so the list is block 3:
    // spans point at source blocks, not at surviving ones.
    EXPECT_EQ(rs[2].span, (brevora::text::markdown::BlockSpan{3, 3}));
}

// Code joins the open section without the growth test, so 1,100 + 2 + 1,000 = 2,102 bytes collect
// in one section. The limit is applied when the section is flushed, which cuts it at the blank
// line between the two blocks.
TEST(SectionMode, MdCodeJoinsWithoutTestAndIsCutAtTheFlush) {
    std::string code = "```";
    while (code.size() < 996) code += "\nlet x = 1;";
    // The loop stops at 1,004 bytes, so this trims the last line to "le". A length that left a
    // bare newline there would put a blank line before the closing fence, and with it a second
    // place to cut.
    code.resize(996);
    code += "\n```";  // 1,000 bytes, no blank line
    auto rs = md_sections("# H\n\n" + prose(1100) + "\n\n" + code);
    ASSERT_EQ(rs.size(), 3u);
    // Parts are numbered from 1. Each repeats the block types of the whole section, though part
    // one holds just the paragraph and part two just the code.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(rs[i].record.metadata["split_part"], i);
        EXPECT_EQ(rs[i].record.metadata["split_total"], 2);
        EXPECT_EQ(rs[i].record.metadata["block_types"], Json::array({"paragraph", "code_block"}));
    }
    EXPECT_EQ(rs[1].record.content.size(), 1100u);
    // Unlike block_types, the span is narrowed to the blocks whose text is in the part.
    EXPECT_EQ(rs[1].span, (brevora::text::markdown::BlockSpan{1, 1}));
    EXPECT_EQ(rs[2].record.content, code);
    EXPECT_EQ(rs[2].span, (brevora::text::markdown::BlockSpan{2, 2}));

    // Two paragraphs fail the growth test instead: a continuation, both unsplit.
    auto two = md_sections("# H\n\n" + prose(1100, 'a') + "\n\n" + prose(950, 'b'));
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].record.metadata["section_heading"], "H");
    EXPECT_TRUE(two[1].record.metadata["split_part"].is_null());
    EXPECT_TRUE(two[2].record.metadata["split_part"].is_null());
    EXPECT_EQ(two[2].span, (brevora::text::markdown::BlockSpan{2, 2}));
}

TEST(SectionMode, MdCodeBlockIsCutAtItsOwnBlankLines) {
    std::string a, b;
    for (int i = 0; i < 30; ++i) a += "\nA line " + std::to_string(10 + i) + " of the first half...";
    for (int i = 0; i < 30; ++i) b += "\nB line " + std::to_string(10 + i) + " of the other half..";
    // The newline between a and b makes a blank line inside the fence. The block is 1,838 bytes,
    // within the limit alone, but 2,840 with the paragraph. The first half still fits behind the
    // paragraph at 1,000 + 2 + 933 = 1,935 bytes; the second half starts a new part.
    const std::string code = "```" + a + "\n" + b + "\n```";
    auto rs = md_sections("# H\n\n" + prose(1000) + "\n\n" + code);
    ASSERT_GE(rs.size(), 3u);
    bool cut_at_blank_line = false;
    for (size_t i = 1; i < rs.size(); ++i) {
        EXPECT_LE(rs[i].record.content.size(), 2000u);
        // With position 0, rfind is a prefix test. A part that starts with the first line of the
        // second half shows that the cut fell at the blank line.
        cut_at_blank_line = cut_at_blank_line || rs[i].record.content.rfind("B line 10", 0) == 0;
    }
    EXPECT_TRUE(cut_at_blank_line);
}

TEST(SectionMode, HtmlHeadingsAndPreamble) {
    auto rs = html_sections("<body><p>Before any heading.</p><h2>Second level</h2><p>Under it.</p><h3>Last</h3></body>");
    EXPECT_EQ(kinds(rs), (std::vector<std::string>{"section", "heading", "section", "heading"}));
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].metadata["section_heading"], "Preamble");
    EXPECT_EQ(rs[0].metadata["heading_path"], Json::array());
    EXPECT_EQ(rs[1].content, "Second level");
    // HTML heading records have no char_count, unlike those of plain text. The document starts at
    // level 2, and the path simply begins there, with no entry for the missing level 1.
    EXPECT_EQ(rs[1].metadata.dump(),
              R"({"section_heading":"Second level","section_level":2,"heading_path":["Second level"],)"
              R"("paragraph_count":0,"block_types":["heading"],"chunk_index":1,)"
              R"("document_metadata":{"source_type":"html","total_input_blocks":4}})");
    EXPECT_EQ(rs[2].metadata["section_heading"], "Second level");
    EXPECT_EQ(rs[3].metadata["heading_path"], Json::array({"Second level", "Last"}));
}

TEST(SectionMode, HtmlLongTableIsCutAtSentences) {
    std::string rows;
    for (int i = 0; i < 300; ++i) rows += "<tr><td>Row " + std::to_string(i) + " is here.</td><td>Value.</td></tr>";
    auto rs = html_sections("<h1>T</h1><table>" + rows + "</table>");
    ASSERT_GT(rs.size(), 3u);
    const size_t total = rs.size() - 1;
    size_t bytes = 0;
    for (size_t i = 1; i < rs.size(); ++i) {
        EXPECT_LE(rs[i].content.size(), 2000u);
        EXPECT_EQ(rs[i].metadata["split_part"], i);
        // HTML cuts even a single block that is too long, where plain text keeps it whole. The
        // total counts the parts and leaves out the heading record.
        EXPECT_EQ(rs[i].metadata["split_total"], total);
        EXPECT_EQ(rs[i].metadata["block_types"], Json::array({"table"}));
        bytes += rs[i].content.size();
    }
    EXPECT_GT(bytes, 5000u);
}

TEST(SectionMode, PackingAtBlankLines) {
    using brevora::modes::section::OversizeSegment;
    using brevora::modes::section::pack_at_blank_lines;
    struct Case {
        std::string label, text;
        OversizeSegment oversize;
        std::vector<std::string> pieces;
    };
    // The limit is 10 bytes. "aaaa", a blank line and "bb" make 8, and "cccc" would make 14.
    // Sentences are packed the same way: "One. Two." is 9 bytes and "Three." would make 16. What
    // is left of an over-long segment is not joined to its neighbour: "Three." and "cc" stay
    // apart, though 6 + 2 + 2 = 10 would fit.
    const Case cases[] = {
        {"within the limit, trimmed", "  aa\n\nbb  ", OversizeSegment::KeepWhole, {"aa\n\nbb"}},
        {"packed greedily", "aaaa\n\nbb\n\ncccc", OversizeSegment::KeepWhole, {"aaaa\n\nbb", "cccc"}},
        {"over-long segment kept whole", "aa\n\nbbbbbbbbbbbb\n\ncc", OversizeSegment::KeepWhole,
         {"aa", "bbbbbbbbbbbb", "cc"}},
        {"over-long segment cut at sentences", "aa\n\nOne. Two. Three.\n\ncc", OversizeSegment::CutAtSentences,
         {"aa", "One. Two.", "Three.", "cc"}},
        {"empty segments from repeated blank lines", "aaaa\n\n\n\n\n\nbbbbbbbbb", OversizeSegment::KeepWhole,
         {"aaaa", "bbbbbbbbb"}},
        {"blank segment makes no piece", "   \n\nbbbbbbbbbbb", OversizeSegment::KeepWhole, {"bbbbbbbbbbb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pack_at_blank_lines(c.text, 10, c.oversize), c.pieces) << c.label;
}
