#include <gtest/gtest.h>

#include "base/core_limits.h"
#include "../walker_support.h"

using namespace brevora;
using brevora::testing::StringSource;
using brevora::testing::walk;

namespace {

std::vector<std::string> texts(const docx::BlockList& blocks) {
    std::vector<std::string> out;
    for (const auto& b : blocks) out.push_back(b.text);
    return out;
}

docx::BlockList ok_walk(std::string_view body) {
    auto r = walk(body);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : docx::BlockList{};
}

}  // namespace

TEST(DocxWalker, ParagraphTextCases) {
    struct Case {
        const char* body;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"", {}},
        {"<w:p/>", {}},
        {"<w:p></w:p>", {""}},
        {"<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t></w:r></w:p>", {"Hello"}},
        {"<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>x</w:t></w:r></w:p>", {"*x*"}},
        {"<w:p><w:r><w:rPr><w:b/><w:i/></w:rPr><w:t>x</w:t></w:r></w:p>", {"***x***"}},
        {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> x </w:t></w:r></w:p>", {"**x**"}},
        {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>", {""}},
        {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:tab/><w:t>x</w:t></w:r></w:p>", {"**\tx**"}},
        {"<w:p><w:r><w:rPr><w:b w:val=\"off\"/><w:i w:val=\"0\"/></w:rPr><w:t>x</w:t></w:r></w:p>", {"x"}},
        {"<w:p><w:r><w:rPr><w:b w:val=\"false\"/><w:i w:val=\"on\"/></w:rPr><w:t>x</w:t></w:r></w:p>", {"*x*"}},
        {"<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t></w:r></w:p>", {"A\tB"}},
        {"<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>A</w:t></w:r></w:p>",
         {"A"}},
        {"<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t></w:r></w:p>", {"one two"}},
        {"<w:p><w:r><w:t>one</w:t></w:r><w:r><w:br/></w:r><w:r><w:t>two</w:t></w:r></w:p>", {"one", "two"}},
        {"<w:p><w:r><w:t>a&#x2013;b &foo;</w:t></w:r></w:p>", {"a\xE2\x80\x93" "b &foo;"}},
        {"<w:p><w:r><w:t><![CDATA[x<y]]></w:t></w:r></w:p>", {"x<y"}},
        {"<w:p><w:r><w:delText>gone</w:delText><w:instrText>PAGE</w:instrText><w:t>kept</w:t></w:r></w:p>",
         {"kept"}},
        {"<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/></w:r></w:p>", {"\xE2\x9C\x93"}},
        {"<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"FC\"/></w:r></w:p>", {"\xE2\x9C\x93"}},
        {"<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"1F600\"/></w:r></w:p>", {""}},
        {"<w:p><w:r><w:sym w:font=\"Arial\" w:char=\"41\"/></w:r></w:p>", {""}},
        {"<w:p><w:r><w:ruby><w:rt><w:r><w:t>kana</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>base</w:t></w:r>"
         "</w:rubyBase></w:ruby></w:r></w:p>",
         {"base"}},
        // Runs that touch, as pandoc writes them: spaces in runs of their own, punctuation after a
        // link or an emphasised run, one run per code token.
        {"<w:p><w:r><w:t xml:space=\"preserve\">Text with</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
         "<w:hyperlink r:id=\"L\"><w:r><w:t>a link</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r></w:p>",
         {"Text with a link."}},
        {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space=\"preserve\">, </w:t></w:r>"
         "<w:r><w:rPr><w:i/></w:rPr><w:t>italic</w:t></w:r><w:r><w:t>;</w:t></w:r></w:p>",
         {"**bold**, *italic*;"}},
        {"<w:p><w:r><w:t>print</w:t></w:r><w:r><w:t>(</w:t></w:r><w:r><w:t>&quot;hello&quot;</w:t></w:r>"
         "<w:r><w:t>)</w:t></w:r></w:p>",
         {"print(\"hello\")"}},
        // Spaces a text element keeps stay outside the markers; touching runs of one emphasis are one span.
        {"<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> b </w:t></w:r>"
         "<w:r><w:t>c</w:t></w:r></w:p>",
         {"a **b** c"}},
        {"<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Impor</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>tant</w:t></w:r>"
         "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> x</w:t></w:r></w:p>",
         {"**Important** **x**"}},
        // Without xml:space="preserve" the spaces at a text element's ends are not text.
        {"<w:p><w:r><w:t> a </w:t><w:t>b</w:t></w:r></w:p>", {"ab"}},
        // What stands between runs and still parts words.
        {"<w:p><w:r><w:t>end</w:t><w:br w:type=\"page\"/><w:t>next</w:t></w:r></w:p>", {"end next"}},
        {"<w:p><w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r></w:p>", {"a b"}},
        {"<w:p><w:r><w:t>well</w:t><w:noBreakHyphen/><w:t>known</w:t></w:r></w:p>", {"well-known"}},
        {"<w:p><w:r><w:t>A</w:t><w:ptab w:relativeTo=\"margin\" w:alignment=\"right\" w:leader=\"none\"/>"
         "<w:t>B</w:t></w:r></w:p>",
         {"A\tB"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(ok_walk(c.body)), c.want) << c.body;
}

TEST(DocxWalker, ParagraphFields) {
    auto blocks = ok_walk(
        "<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"0\"/>"
        "</w:numPr><w:outlineLvl w:val=\"3\"/><w:sectPr/></w:pPr>"
        "<w:r><w:t>one</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/><w:footnoteReference w:id=\"2\"/>"
        "<w:endnoteReference w:id=\" 7 \"/><w:lastRenderedPageBreak/><w:br w:type=\"Page\"/></w:r>"
        "<w:hyperlink r:id=\"rId5\"><w:r><w:t>site</w:t></w:r></w:hyperlink>"
        "<w:hyperlink w:anchor=\"x\"><w:r><w:t>anchor</w:t></w:r></w:hyperlink></w:p>");
    ASSERT_EQ(blocks.size(), 1u);
    const docx::DocxBlock& b = blocks[0];
    EXPECT_EQ(b.text, "one siteanchor");  // the page break parts "one" and "site"
    EXPECT_EQ(b.style, "ListParagraph");
    EXPECT_TRUE(b.is_list);
    EXPECT_EQ(b.list_level, 2);
    EXPECT_EQ(b.num_id, 0u);
    EXPECT_EQ(b.outline_level, 3u);
    EXPECT_TRUE(b.section_break && b.page_break && b.rendered_page_break);
    EXPECT_EQ(b.footnote_ids, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(b.endnote_ids, (std::vector<std::string>{"7"}));
    ASSERT_EQ(b.hyperlinks.size(), 1u);
    EXPECT_EQ(b.hyperlinks[0], (std::pair<std::string, std::string>{"site", "rId5"}));
}

TEST(DocxWalker, PicturesAndDescriptions) {
    auto blocks = ok_walk(
        "<w:p><w:r><w:drawing><wp:docPr id=\"1\" name=\"Chart 1\" descr=\"Sales\"/><a:graphic/></w:drawing>"
        "<w:drawing><wp:docPr id=\"2\" name=\"Picture 3\" descr=\"Photo\"/><a:blip r:embed=\"rId1\"/>"
        "</w:drawing><w:drawing><wp:docPr id=\"3\" name=\"Picture 4\"/><a:blip r:embed=\"rId1\"/>"
        "<a:blip r:embed=\"rId2\"/></w:drawing></w:r></w:p>"
        "<w:p><w:r><w:drawing><wp:docPr name=\"Logo mark\" title=\"X\" descr=\"A &amp; B\"/>"
        "<a:blip r:embed=\"rId3\"/></w:drawing></w:r></w:p>"
        "<w:p><w:r><w:drawing><wp:docPr name=\"Picture 3\"/><a:blip r:embed=\"rId4\"/></w:drawing></w:r></w:p>");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[0].has_drawing);
    ASSERT_EQ(blocks[0].images.size(), 2u);
    EXPECT_EQ(blocks[0].images[0].first, "rId1");
    EXPECT_EQ(blocks[0].images[0].second, "Sales");  // the chart's description waits for a picture
    EXPECT_EQ(blocks[0].images[1].second, std::nullopt);  // "Photo" came while "Sales" was pending
    EXPECT_EQ(blocks[0].first_image_alt, "Sales");
    EXPECT_EQ(blocks[0].first_image_rel_id, "rId1");
    EXPECT_EQ(blocks[1].images[0].second, "A &amp; B");
    EXPECT_EQ(blocks[2].images[0].second, std::nullopt);  // generated names are no description
}

TEST(DocxWalker, TrackedFormattingChangesAreNotRead) {
    auto blocks = ok_walk(
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:numPr><w:numId w:val=\"4\"/></w:numPr>"
        "<w:pPrChange w:id=\"1\"><w:pPr><w:pStyle w:val=\"Normal\"/><w:ilvl w:val=\"3\"/><w:numId w:val=\"9\"/>"
        "<w:outlineLvl w:val=\"1\"/><w:sectPr/></w:pPr></w:pPrChange></w:pPr>"
        "<w:r><w:rPr><w:rPrChange><w:rPr><w:b/></w:rPr></w:rPrChange></w:rPr><w:t>Title</w:t></w:r></w:p>");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].style, "Heading1");
    EXPECT_EQ(blocks[0].num_id, 4u);
    EXPECT_EQ(blocks[0].list_level, 0);
    EXPECT_FALSE(blocks[0].outline_level.has_value());
    EXPECT_FALSE(blocks[0].section_break);
    EXPECT_EQ(blocks[0].text, "Title");
}

TEST(DocxWalker, TextBoxIsReadOnceAndOnItsOwn) {
    // Word writes a text box twice: as a drawing shape and as its legacy fallback.
    const std::string box =
        "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:docPr id=\"1\" name=\"Text Box 1\"/>"
        "<wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx>"
        "</wps:wsp></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>boxed</w:t>"
        "</w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent>";
    auto blocks = ok_walk("<w:p><w:r><w:t>before</w:t></w:r><w:r>" + box + "</w:r><w:r><w:t>after</w:t></w:r></w:p>");
    ASSERT_EQ(texts(blocks), (std::vector<std::string>{"boxed", "beforeafter"}));
    EXPECT_FALSE(blocks[1].has_drawing);  // a drawing holding only a text box is no picture
}

TEST(DocxWalker, AlternateContentTakesOneBranch) {
    struct Case {
        const char* body;
        const char* want;
    };
    const Case cases[] = {
        // An emoji written for newer readers: its plain fallback text is taken.
        {"<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"w16se\"><w:sym w:font=\"Segoe UI Emoji\" "
         "w:char=\"1F600\"/></mc:Choice><mc:Fallback><w:t>:)</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>",
         ":)"},
        {"<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps w14\"><w:t>new</w:t></mc:Choice>"
         "<mc:Fallback><w:t>old</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>",
         "new"},
        {"<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"x1\"><w:t>a</w:t></mc:Choice>"
         "<mc:Choice Requires=\"wpg\"><w:t>b</w:t></mc:Choice><mc:Fallback><w:t>c</w:t></mc:Fallback>"
         "</mc:AlternateContent></w:r></w:p>",
         "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(ok_walk(c.body)), std::vector<std::string>{c.want}) << c.body;
}

TEST(DocxWalker, AltChunkOnlyBetweenParagraphs) {
    auto blocks = ok_walk(
        "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:altChunk r:id=\"rId9\"/>"
        "<w:p><w:altChunk r:id=\"rId8\"/></w:p><w:altChunk r:id=\"\"/>");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].alt_chunk_rel_id, "rId9");
    EXPECT_EQ(blocks[1].text, "");
    EXPECT_FALSE(blocks[2].alt_chunk_rel_id.has_value());
}

TEST(DocxWalker, MalformedPartFailsWithoutRecords) {
    auto r = walk("<w:p><w:r><w:t>a</w:t></w:r></w:q>");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind("Failed to parse word/document.xml stream: ", 0), 0u) << r.error().message;
}

TEST(DocxWalker, InputEndingInsideOpenContentDropsIt) {
    StringSource src("<w:document><w:body><w:p><w:r><w:t>done</w:t></w:r></w:p><w:p><w:r><w:t>cut");
    auto r = docx::walker::parse_document_xml_blocks_streaming(src);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(texts(*r), std::vector<std::string>{"done"});
}

namespace {
std::string cell(const char* text, const char* props = "") {
    return std::string("<w:tc><w:tcPr>") + props + "</w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}
}  // namespace

TEST(DocxWalkerTables, Rendering) {
    struct Case {
        std::string body;
        std::string want;
    };
    const Case cases[] = {
        {"<w:tbl><w:tr>" + cell("x", "<w:gridSpan w:val=\"3\"/>") + "</w:tr><w:tr>" + cell("a") + cell("b") +
             "</w:tr></w:tbl>",
         "| x | x | x |\n| --- | --- | --- |\n| a | b |  |"},
        {"<w:tbl><w:tr>" + cell("y", "<w:gridSpan w:val=\"two\"/>") + cell("z", "<w:gridSpan w:val=\"0\"/>") +
             "</w:tr></w:tbl>",
         "| y | z |\n| --- | --- |"},
        {"<w:tbl><w:tr>" + cell("a") + cell("X", "<w:vMerge w:val=\"restart\"/>") + "</w:tr><w:tr>" + cell("b") +
             cell("", "<w:vMerge/>") + "</w:tr><w:tr>" + cell("c") + cell("", "<w:vMerge w:val=\"continue\"/>") +
             "</w:tr></w:tbl>",
         "| a | X |\n| --- | --- |\n| b | X |\n| c | X |"},
        {"<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr>" + cell("h1") + "</w:tr><w:tr><w:trPr><w:tblHeader/>"
             "</w:trPr>" + cell("h2") + "</w:tr><w:tr>" + cell("d") + "</w:tr></w:tbl>",
         "| h1 |\n| h2 |\n| --- |\n| d |"},
        {"<w:tbl><w:tr>" + cell("a|b") + "</w:tr></w:tbl>", "| a\\|b |\n| --- |"},
        {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p><w:p/><w:p></w:p><w:p><w:r><w:t>B</w:t></w:r>"
         "</w:p></w:tc></w:tr></w:tbl>",
         "| A B |\n| --- |"},
        {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t><w:br/><w:t>there</w:t></w:r></w:p>"
         "</w:tc></w:tr></w:tbl>",
         "| Hello there |\n| --- |"},
        {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p><w:tbl><w:tr>" + cell("a") + cell("b") +
             "</w:tr><w:tr>" + cell("c") + cell("d") + "</w:tr></w:tbl></w:tc></w:tr></w:tbl>",
         "| x a \\| b; c \\| d |\n| --- |"},
        {"<w:tbl><w:tr>stray<w:tc><w:p><w:r><w:t>in</w:t></w:r></w:p></w:tc></w:tr></w:tbl>", "| in |\n| --- |"},
    };
    for (const Case& c : cases) {
        auto blocks = ok_walk(c.body);
        ASSERT_EQ(blocks.size(), 1u) << c.body;
        EXPECT_TRUE(blocks[0].is_table);
        EXPECT_EQ(blocks[0].text, c.want) << c.body;
    }
}

TEST(DocxWalkerTables, HostileSpansAreBounded) {
    // A span of four billion columns gives a row of the column cap, not an exhausted memory.
    auto huge = ok_walk("<w:tbl><w:tr>" + cell("x", "<w:gridSpan w:val=\"4000000000\"/>") + cell("y") +
                        "</w:tr></w:tbl>");
    ASSERT_EQ(huge.size(), 1u);
    size_t cells = 0;
    for (char c : huge[0].text.substr(0, huge[0].text.find('\n'))) cells += c == '|';
    EXPECT_EQ(cells, limits::DOCX_TABLE_MAX_COLUMNS + 1);
    EXPECT_EQ(huge[0].text.find('y'), std::string::npos);  // starts past the cap: dropped
    // With a grid, a span stops at the grid's last column and later cells keep their text.
    auto grid = ok_walk("<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>" +
                        cell("x", "<w:gridSpan w:val=\"50\"/>") + cell("y") + "</w:tr></w:tbl>");
    EXPECT_EQ(grid[0].text, "| x | x | y |\n| --- | --- | --- |");
}

TEST(DocxWalkerTables, LinksInCells) {
    // Each link's text is placed in the rendered table, after escaping and the cells before it.
    auto blocks = ok_walk(
        "<w:tbl><w:tr>" + cell("a|b") + "<w:tc><w:p><w:r><w:t xml:space=\"preserve\"> see </w:t></w:r>"
        "<w:hyperlink r:id=\"L1\"><w:r><w:t>x|y</w:t></w:r></w:hyperlink><w:r><w:t xml:space=\"preserve\"> or </w:t>"
        "</w:r><w:hyperlink r:id=\"L2\"><w:r><w:t xml:space=\"preserve\"> z </w:t></w:r></w:hyperlink></w:p></w:tc>"
        "</w:tr><w:tr><w:tc><w:p><w:hyperlink r:id=\"L3\"><w:r><w:t>apt</w:t></w:r></w:hyperlink></w:p></w:tc>"
        "<w:tc><w:p><w:hyperlink w:anchor=\"top\"><w:r><w:t>up</w:t></w:r></w:hyperlink></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:hyperlink r:id=\"L4\"><w:r><w:t>in</w:t></w:r></w:hyperlink>"
        "</w:p></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>");
    ASSERT_EQ(blocks.size(), 1u);
    const docx::DocxBlock& b = blocks[0];
    EXPECT_EQ(b.text, "| a\\|b | see x\\|y or  z |\n| --- | --- |\n| apt | up |\n| in |  |");
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& l : b.table_links) got.emplace_back(b.text.substr(l.start, l.end - l.start), l.rel_id);
    // A bookmark link has no relationship, and a nested table's cell is written inline.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"x\\|y", "L1"}, {"z", "L2"}, {"apt", "L3"}}));
    EXPECT_TRUE(b.hyperlinks.empty());
}

TEST(DocxWalkerTables, PicturesAndEmptyTables) {
    auto blocks = ok_walk(
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:drawing><wp:docPr descr=\"Pic\"/><a:blip r:embed=\"rId1\"/>"
        "</w:drawing><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:tbl></w:tbl><w:tbl><w:tr></w:tr><w:tr><w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:drawing>"
        "<a:blip r:embed=\"rId2\"/></w:drawing></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].text, "|  |\n| --- |");
    ASSERT_EQ(blocks[0].images.size(), 1u);
    EXPECT_EQ(blocks[0].images[0].second, "Pic");
    EXPECT_TRUE(blocks[0].has_drawing);
    EXPECT_EQ(blocks[1].images[0].first, "rId2");  // a nested table's picture is the outer table's
}

TEST(DocxWalkerTables, RepeatedCellTextIsBounded) {
    // A one-megabyte cell merged down 70 rows: the copies stop at the document's repeat cap,
    // the rows and the cell's own text stay.
    const std::string big(size_t{1} << 20, 'x');
    std::string body = "<w:tbl><w:tr>" + cell("a") + cell(big.c_str(), "<w:vMerge w:val=\"restart\"/>") + "</w:tr>";
    for (int i = 0; i < 70; ++i) body += "<w:tr>" + cell("b") + cell("", "<w:vMerge/>") + "</w:tr>";
    body += "</w:tbl>";
    auto blocks = ok_walk(body);
    ASSERT_EQ(blocks.size(), 1u);
    size_t full_rows = 0, rows = 0;
    std::string_view text = blocks[0].text;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++rows;
        full_rows += line.size() > big.size();
    }
    EXPECT_EQ(rows, 72u);  // 71 rows and the separator
    EXPECT_EQ(full_rows, 1 + (limits::DOCX_MAX_REPEATED_CELL_BYTES >> 20));
}

namespace {

// A body of `head`, then `unit` repeated to `total` bytes, then `tail`, made as it is read; counts
// what the reader pulled.
class RepeatSource final : public xml::Source {
public:
    RepeatSource(std::string head, std::string unit, size_t total, std::string tail)
        : head_(std::move(head)), unit_(std::move(unit)), tail_(std::move(tail)), total_(total) {}
    Expected<size_t, std::string> read(char* out, size_t size) override {
        size_t n = 0;
        while (n < size) {
            char c;
            if (pos_ < head_.size()) c = head_[pos_];
            else if (pos_ < head_.size() + total_) c = unit_[(pos_ - head_.size()) % unit_.size()];
            else if (pos_ < head_.size() + total_ + tail_.size()) c = tail_[pos_ - head_.size() - total_];
            else break;
            out[n++] = c;
            ++pos_;
        }
        return n;
    }
    size_t pulled() const { return pos_; }
    size_t size() const { return head_.size() + total_ + tail_.size(); }

private:
    std::string head_, unit_, tail_;
    size_t total_;
    size_t pos_ = 0;
};

const std::string BODY_END = "</w:body></w:document>";

// The document part up to where its body's content goes.
std::string body_start() {
    const std::string shell = brevora::testing::wrap_body("");
    return shell.substr(0, shell.size() - BODY_END.size());
}

OutputBudget with_a_mebibyte_left() {
    OutputBudget budget(0);
    EXPECT_TRUE(budget.take(budget.limit() - (uint64_t{1} << 20)));
    return budget;
}

// A walk of `head`, `unit` repeated to `total` bytes and `tail` with a mebibyte of the budget left.
struct BudgetWalk {
    OutputBudget budget;
    RepeatSource src;
    Result<docx::BlockList> result;
    BudgetWalk(const std::string& head, const std::string& unit, size_t total, const std::string& tail)
        : budget(with_a_mebibyte_left()),
          src(body_start() + head, unit, total, tail + BODY_END),
          result(docx::walker::parse_document_xml_blocks_streaming(src, budget)) {}
};

}  // namespace

// A paragraph counts its text as it grows: one that alone passes what the budget has left fails
// before the rest of the part is read, whether its text is one run or many.
TEST(DocxWalker, OneParagraphPastTheBudgetFailsWhileRead) {
    struct Case {
        const char* name;
        std::string unit;
        const char* head;
        const char* tail;
    };
    const Case cases[] = {
        {"one text run", "a", "<w:p><w:r><w:t>", "</w:t></w:r></w:p>"},
        {"many runs", "<w:r><w:t>" + std::string(1000, 'a') + "</w:t></w:r>", "<w:p>", "</w:p>"},
    };
    for (const Case& c : cases) {
        BudgetWalk w(c.head, c.unit, size_t{8} << 20, c.tail);
        ASSERT_FALSE(w.result.ok()) << c.name;
        EXPECT_EQ(w.result.error().message, w.budget.message()) << c.name;
        EXPECT_LT(w.src.pulled(), size_t{4} << 20) << c.name;
    }
}

// A table without a grid is padded to its widest row. One row widened by a span over many narrow
// rows asks for far more text than the part holds, and rows of wide spans hold a string per
// column: both fail on the budget, the spanned rows while they are read and the padded table
// before it is written.
TEST(DocxWalkerTables, PaddedAndSpannedTablesStopAtTheBudget) {
    struct Case {
        const char* name;
        std::string head;
        std::string unit;
        bool stops_early;  // before the table's end
    };
    const std::string wide = "<w:tc><w:tcPr><w:gridSpan w:val=\"2147483647\"/></w:tcPr><w:p/></w:tc>";
    const Case cases[] = {
        {"narrow rows under a wide one", "<w:tbl><w:tr>" + wide + "</w:tr>", "<w:tr><w:tc><w:p/></w:tc></w:tr>", false},
        {"every row wide", "<w:tbl>", "<w:tr>" + wide + "</w:tr>", true},
    };
    for (const Case& c : cases) {
        // Under a mebibyte of rows whose padded table would be several.
        BudgetWalk w(c.head, c.unit, c.unit.size() * 2000, "</w:tbl>");
        ASSERT_FALSE(w.result.ok()) << c.name;
        EXPECT_EQ(w.result.error().message, w.budget.message()) << c.name;
        if (c.stops_early) {
            EXPECT_LT(w.src.pulled(), w.src.size() / 2) << c.name;
        }
    }
    // Within the budget the same table reads whole, padded to the span's capped width.
    auto small = ok_walk("<w:tbl><w:tr>" + wide + "</w:tr><w:tr>" + cell("a") + "</w:tr></w:tbl>");
    ASSERT_EQ(small.size(), 1u);
    const std::string& text = small[0].text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1, 5), "| a |");
    EXPECT_EQ(text.size() - text.rfind('\n') - 1, 3 * limits::DOCX_TABLE_MAX_COLUMNS + 2);
}
