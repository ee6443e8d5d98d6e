// The "page_aware" mode of plain text, Markdown and HTML, end to end from bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/html/html.h"
#include "formats/md/md.h"
#include "formats/txt/txt.h"
#include "modes/dialects.h"
#include "../support/checked_format.h"

namespace modes = brevora::modes;
using brevora::modes::Mode;

using brevora::ChunkError;

namespace {

// Paragraphs "p0", "p1", ... separated by blank lines.
std::string paragraphs(int from, int count) {
    std::string s;
    // The blank line after the last paragraph adds no paragraph, so a heading can be put in front,
    // as in the cases below, without changing the count.
    for (int i = from; i < from + count; ++i) s += "p" + std::to_string(i) + "\n\n";
    return s;
}

// "kind:page_break_type:paragraph_count:section_heading" per record.
std::vector<std::string> pages(const brevora::RecordList& records) {
    // The heading is dumped as JSON, so a page without one shows null and a page under H shows "H"
    // with its quotes. The break type is read as a plain string and has no quotes.
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(std::string(brevora::record_kind_name(r.kind)) + ":" +
                      r.metadata["page_break_type"].get<std::string>() + ":" + r.metadata["paragraph_count"].dump() +
                      ":" + r.metadata["section_heading"].dump());
    return out;
}

std::vector<std::string> txt_pages(const std::string& text, uint64_t per_page) {
    auto r = modes::txt_records(text, {.mode = Mode::PageAware, .paragraphs_per_page = per_page});
    EXPECT_TRUE(r.ok());
    // A failed call returns the same empty list as a blank document, but the check above has
    // already marked the test as failed.
    return r.ok() ? pages(*r) : std::vector<std::string>{};
}

}  // namespace

TEST(TxtPageAwareMode, PagesByCountAndHeadings) {
    struct Case {
        const char* what;
        std::string text;
        uint64_t per_page;
        std::vector<std::string> expected;
    };
    // Headings take no place on a page and report a count of 0. So 40 paragraphs make pages of 15,
    // 15 and 10, while 20 under a heading make 15 and 5. The first page after a heading is marked
    // heading_boundary, and one that opens because the last was full is marked estimated.
    const std::vector<Case> cases = {
        {"blank", " \n\n ", 15, {}},
        {"40 paragraphs, no heading",
         paragraphs(0, 40),
         15,
         {"page_aware:estimated:15:null", "page_aware:estimated:15:null", "page_aware:estimated:10:null"}},
        {"a heading and 20 paragraphs",
         "# H\n\n" + paragraphs(0, 20),
         15,
         {"heading:heading_boundary:0:\"H\"", "page_aware:heading_boundary:15:\"H\"", "page_aware:estimated:5:\"H\""}},
        {"one block per page",
         "p\n\n# H\n\na\n\nb",
         1,
         {"page_aware:estimated:1:null", "heading:heading_boundary:0:\"H\"", "page_aware:heading_boundary:1:\"H\"",
          "page_aware:estimated:1:\"H\""}},
        {"two headings in a row: the first page is empty",
         "# A\n\n# B\n\nx",
         15,
         {"heading:heading_boundary:0:\"A\"", "heading:heading_boundary:0:\"B\"", "page_aware:heading_boundary:1:\"B\""}},
        {"lists, tables and code count as blocks",
         "- a\n- b\n\n| a | b |\n| c | d |\n\n```\nx\n```",
         2,
         {"page_aware:estimated:2:null", "page_aware:estimated:1:null"}},
        {"a page larger than the document", paragraphs(0, 3), UINT64_MAX, {"page_aware:estimated:3:null"}},
    };
    for (const auto& c : cases) EXPECT_EQ(txt_pages(c.text, c.per_page), c.expected) << c.what;
}

TEST(TxtPageAwareMode, ContentMetadataAndHeadingPath) {
    auto r = modes::txt_records("# Top\n\n## Sub\n\none\n\ntwo\n\n# Next\n\nthree",
                                {.mode = Mode::PageAware, .paragraphs_per_page = 15});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 5u);
    // The six input blocks are three headings and three paragraphs, so headings count here
    // although they do not count towards a page. The five records are the headings and two pages.
    const std::string doc = R"("document_metadata":{"source_type":"txt","total_input_blocks":6})";
    // Comparing the whole dump also fixes the order of the keys and catches an extra one. A
    // heading record carries section_level; the page record checked below it does not.
    EXPECT_EQ((*r)[1].metadata.dump(), R"({"page_break_type":"heading_boundary","paragraph_count":0,)"
                                       R"("section_heading":"Sub","section_level":2,"heading_path":["Top","Sub"],)"
                                       R"("chunk_index":1,)" + doc + "}");
    EXPECT_EQ((*r)[2].content, "one\n\ntwo");
    EXPECT_EQ((*r)[2].metadata.dump(), R"({"page_break_type":"heading_boundary","paragraph_count":2,)"
                                       R"("section_heading":"Sub","heading_path":["Top","Sub"],"chunk_index":2,)" +
                                           doc + "}");
    // A later level-1 heading removes both from the path.
    EXPECT_EQ((*r)[4].metadata["heading_path"], brevora::Json::array({"Next"}));
}

TEST(TxtPageAwareMode, LongPagesAreNeverCut) {
    std::string text;
    for (int i = 0; i < 15; ++i) text += std::string(300, 'a' + i) + "\n\n";
    auto r = modes::txt_records(text, {.mode = Mode::PageAware, .paragraphs_per_page = 15});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 1u);
    // Fifteen paragraphs of 300 bytes and fourteen blank lines make 4,528 bytes in a single
    // record. The Markdown test below, with pages over 2,000 bytes, cuts them.
    EXPECT_EQ((*r)[0].content.size(), 15u * 300 + 14 * 2);
}

TEST(TxtPageAwareMode, ErrorTexts) {
    // The fourth number is the one for paragraphs_per_page. The other three are not 0, so the
    // error can be traced to that one.
    auto via_dispatch = brevora::test::checked_format("txt").bytes.chunk("x", "", brevora::modes::parse("page_aware", 3, 1, 3, 0));
    ASSERT_FALSE(via_dispatch.ok());
    EXPECT_EQ(via_dispatch.error(), ChunkError::invalid_argument("paragraphs_per_page must be greater than 0"));
}

TEST(MdPageAwareMode, LevelsSkippedBlocksAndCutPages) {
    // The path from A to C skips level 2, and C must still report level 3. With two blocks per
    // page, a counted ">>>" would push y onto a page of its own.
    auto r = modes::md_records("before\n\n# A\n\n### C\n\n>>>\n\nx\n\ny\n\n# Last",
                               {.mode = Mode::PageAware, .paragraphs_per_page = 2});
    ASSERT_TRUE(r.ok());
    std::vector<std::string> got;
    for (const auto& s : *r)
        got.push_back(std::string(brevora::record_kind_name(s.record.kind)) + ":" + s.record.content + ":" +
                      s.record.metadata["section_level"].dump() + ":" + s.record.metadata["paragraph_count"].dump());
    // ">>>" strips to nothing: it is not counted, so x and y share the page under C.
    const std::vector<std::string> expected = {"page_aware:before:0:1", "heading:A:1:0", "heading:C:3:0",
                                               "page_aware:x\n\ny:3:2", "heading:Last:1:0"};
    EXPECT_EQ(got, expected);
    // The skipped ">>>" keeps its number 3 in the source, so x and y are blocks 4 and 5. A span
    // therefore points into the input and not into the counted blocks.
    EXPECT_EQ((*r)[3].span, (brevora::text::markdown::BlockSpan{4, 5}));
    EXPECT_EQ((*r)[0].record.metadata.dump(),
              R"({"page_break_type":"estimated","paragraph_count":1,"section_heading":null,"section_level":0,)"
              R"("heading_path":[],"chunk_index":0,"document_metadata":{"source_type":"md","total_input_blocks":7}})");
}

TEST(MdPageAwareMode, LongPagesAreCutAtBlankLines) {
    std::string text;
    // Four paragraphs with three blank lines take 4 * 400 + 3 * 2 = 1,606 bytes; a fifth would
    // bring that to 2,008, over the limit of 2,000. The fifteen paragraphs thus fall into parts of
    // 4, 4, 4 and 3.
    for (int i = 0; i < 15; ++i) text += std::string(400, 'a' + i) + "\n\n";
    auto r = modes::md_records(text, {.mode = Mode::PageAware, .paragraphs_per_page = 15});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 4u);
    // The block at which the next part has to start. Comparing it with each span shows that the
    // parts follow one another with no gap and no overlap.
    uint64_t first = 0;
    for (size_t i = 0; i < r->size(); ++i) {
        const auto& rec = (*r)[i];
        EXPECT_LE(rec.record.content.size(), 2000u);
        // This is the count of the whole page before the cut, repeated on its parts, and not the
        // number of paragraphs in the part.
        EXPECT_EQ(rec.record.metadata["paragraph_count"], 15u);
        EXPECT_EQ(rec.record.metadata["page_break_type"], "estimated");
        EXPECT_EQ(rec.record.metadata["chunk_index"], i);
        EXPECT_FALSE(rec.record.metadata.contains("split_part"));
        // Guards the two reads of the span below, which may be empty.
        ASSERT_TRUE(rec.span.has_value());
        EXPECT_EQ(rec.span->first, first);
        first = rec.span->last + 1;
    }
    // The last part ends at block 14, so all fifteen paragraphs are covered.
    EXPECT_EQ(first, 15u);
}

TEST(MdPageAwareMode, ErrorText) {
    // The same four numbers as in the plain-text test, to show that Markdown refuses a page size
    // of 0 with the same error.
    auto via_dispatch = brevora::test::checked_format("md").bytes.chunk("x", "", brevora::modes::parse("page_aware", 3, 1, 3, 0));
    ASSERT_FALSE(via_dispatch.ok());
    EXPECT_EQ(via_dispatch.error(), ChunkError::invalid_argument("paragraphs_per_page must be greater than 0"));
}

TEST(HtmlPageAwareMode, PagesOfAPage) {
    // Five blocks: a paragraph, the heading, a paragraph, a table and code. The heading closes the
    // first page after one block, the paragraph and table fill the second, and the code goes on a
    // third.
    auto r = modes::html_records("<p>intro</p><h1>T</h1><p>a</p><table><tr><td>1</td></tr></table><pre>code</pre>",
                                 {.mode = Mode::PageAware, .paragraphs_per_page = 2});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(pages(*r), (std::vector<std::string>{"page_aware:estimated:1:null", "heading:heading_boundary:0:\"T\"",
                                                   "page_aware:heading_boundary:2:\"T\"",
                                                   "page_aware:estimated:1:\"T\""}));
    // The one-cell table contributes just its cell text, "1".
    EXPECT_EQ((*r)[2].content, "a\n\n1");
    // Has the same keys in the same order as a plain-text page, with no section_level; the source
    // type and block total differ.
    EXPECT_EQ((*r)[2].metadata.dump(), R"({"page_break_type":"heading_boundary","paragraph_count":2,)"
                                       R"("section_heading":"T","heading_path":["T"],"chunk_index":2,)"
                                       R"("document_metadata":{"source_type":"html","total_input_blocks":5}})");
    auto zero = brevora::test::checked_format("html").bytes.chunk("<p>x</p>", "", brevora::modes::parse("page_aware", 3, 1, 3, 0));
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error(), ChunkError::invalid_argument("paragraphs_per_page must be greater than 0"));
}

TEST(PageAwareModes, OneGiantParagraph) {
    // One paragraph far past the block size limit: cut into blocks by the readers, all on pages.
    std::string text;
    // Comes to 388,890 bytes without a line break, but with a full stop after each repeat where a
    // reader can cut.
    for (int i = 0; i < 20000; ++i) text += "word" + std::to_string(i) + " and more. ";
    for (uint64_t per_page : {uint64_t{1}, uint64_t{15}, UINT64_MAX}) {
        auto t = modes::txt_records(text, {.mode = Mode::PageAware, .paragraphs_per_page = per_page});
        auto m = modes::md_records(text, {.mode = Mode::PageAware, .paragraphs_per_page = per_page});
        auto h = modes::html_records("<p>" + text + "</p>", {.mode = Mode::PageAware, .paragraphs_per_page = per_page});
        // One check for all three results, needed before they are dereferenced below.
        ASSERT_TRUE(t.ok() && m.ok() && h.ok());
        // The plain-text and HTML results are of one type and can share a loop. The Markdown
        // records wrap theirs together with a span, so they are checked separately.
        for (const auto* list : {&*t, &*h}) {
            size_t bytes = 0;
            for (const auto& rec : *list) bytes += rec.content.size();
            // Up to a tenth of the bytes may go missing, but losing a large part of the text would
            // fail. Multiplying before dividing keeps the integer result exact to the byte.
            EXPECT_GT(bytes, text.size() * 9 / 10) << per_page;
        }
        EXPECT_FALSE(m->empty());
    }
}
