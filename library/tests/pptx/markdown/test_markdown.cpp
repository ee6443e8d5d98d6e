// The Markdown slide parser, the slide renderer and the picture scan of the picture chunkers.
#include <gtest/gtest.h>

#include <string>

#include "formats/pptx/markdown/blocks.h"
#include "formats/pptx/markdown/render.h"
#include "formats/pptx/markdown/slide_parse.h"
#include "formats/pptx/slide_images.h"
#include "codecs/unicode.h"

using namespace brevora;
using namespace brevora::pptx;

namespace {

const std::string NS = R"(xmlns:a="a" xmlns:p="p" xmlns:r="r" xmlns:mc="mc")";

// ph is raw attribute text for p:ph; leaving it empty gives a shape with no placeholder. Such a
// shape still takes bullets by default, so a bare para("x") in it is expected as "- x".
std::string shape(const std::string& paragraphs, const std::string& ph = "") {
    std::string nv = ph.empty() ? "<p:nvPr/>" : "<p:nvPr><p:ph " + ph + "/></p:nvPr>";
    return "<p:sp><p:nvSpPr>" + nv + "</p:nvSpPr><p:txBody>" + paragraphs + "</p:txBody></p:sp>";
}
// Both strings go in unescaped: the caller writes entities out, and ppr must be a whole a:pPr
// element.
std::string para(const std::string& text, const std::string& ppr = "") { return "<a:p>" + ppr + "<a:r><a:t>" + text + "</a:t></a:r></a:p>"; }
std::string slide(const std::string& body) {
    return "<p:sld " + NS + "><p:cSld><p:spTree>" + body + "</p:spTree></p:cSld></p:sld>";
}
std::string pic(const std::string& cnvpr, const std::string& blip) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" " + cnvpr + "/></p:nvPicPr><p:blipFill>" + blip +
           "</p:blipFill></p:pic>";
}

// The slide number is fixed at 3, hence the "## Slide 3" in the expected texts. A parse failure is
// recorded with its message and gives an empty string, so the other rows of a case table still
// run.
std::string markdown(const std::string& xml, const HyperlinkMap& links = {}) {
    auto r = parse_slide_for_markdown(xml, links);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? slide_to_markdown(3, *r) : "";
}

TEST(PptxMarkdownSlide, ShapesListsAndRuns) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // Numbering is counted per level: a, b, c, d at levels 0, 1, 0, 1 give 1, 1, 2, 2, so going
    // back to level 0 does not clear level 1, while a plain bullet between a and c restarts c at
    // 1. Levels 300 and -1 fall back to 0, and " 1 " is trimmed to 1. Flags are stricter: b="TRUE"
    // is bold but b=" 1" is not, which leaves x outside the stars.
    const Case cases[] = {
        {shape(para("Quarterly") + para("Results"), R"(type="title")"), "## Slide 3: Quarterly Results"},
        {shape(para("Title"), R"(idx="0")") + shape(para("Sub"), R"(type="subTitle")"), "## Slide 3: Title\n\nSub"},
        {shape(para("Not title"), R"(type="body" idx="0")"), "## Slide 3\n\n- Not title"},
        {shape(para("Not title"), R"(idx="1")"), "## Slide 3\n\n- Not title"},
        {shape(para("T"), R"(type="title")") + shape(para("Bul", "<a:pPr><a:buChar char=\"-\"/></a:pPr>"), R"(type="subTitle")"),
         "## Slide 3: T\n\n- Bul"},
        {shape(para("plain", "<a:pPr><a:buNone/></a:pPr>") + para("none then char", "<a:pPr><a:buNone/><a:buChar/></a:pPr>")),
         "## Slide 3\n\nplain\n\n- none then char"},
        {shape(para("a", "<a:pPr><a:buAutoNum/></a:pPr>") + para("b", "<a:pPr lvl=\"1\"><a:buAutoNum/></a:pPr>") +
               para("c", "<a:pPr><a:buAutoNum/></a:pPr>") + para("d", "<a:pPr lvl=\" 1 \"><a:buAutoNum/></a:pPr>")),
         "## Slide 3\n\n1. a\n  1. b\n2. c\n  2. d"},
        {shape(para("a", "<a:pPr><a:buAutoNum/></a:pPr>") + para("b") + para("c", "<a:pPr><a:buAutoNum/></a:pPr>")),
         "## Slide 3\n\n1. a\n- b\n1. c"},
        {shape(para("x", "<a:pPr lvl=\"300\"/>") + para("y", "<a:pPr lvl=\"-1\"/>") + para("z", "<a:pPr lvl=\"2\"/>")),
         "## Slide 3\n\n- x\n- y\n    - z"},
        {shape("<a:p><a:r><a:rPr b=\"TRUE\"/><a:t>Hel</a:t></a:r><a:r><a:rPr b=\"1\" i=\"true\"/><a:t>lo</a:t></a:r>"
               "<a:r><a:rPr b=\" 1\" i=\"0\"/><a:t> x </a:t></a:r><a:r><a:t>  </a:t></a:r></a:p>"),
         "## Slide 3\n\n- **Hel*lo*** x"},
        {shape("<a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId5\"/></a:rPr><a:t>site</a:t></a:r>"
               "<a:r><a:rPr b=\"1\"><a:hlinkClick r:id=\"rId9\"/></a:rPr><a:t>gone</a:t></a:r></a:p>"),
         "## Slide 3\n\n- [site](<https://x.test/a b>)**gone**"},
        {shape("<a:p><a:fld type=\"slidenum\"><a:t>7</a:t></a:fld><a:fld type=\"datetime4\"><a:t>d</a:t></a:fld>"
               "<a:fld type=\"ftr\"><a:t>f</a:t></a:fld><a:fld type=\"other\"><a:t>kept</a:t></a:fld></a:p>"),
         "## Slide 3\n\n- 7dfkept"},
        {shape("<a:p><a:r><a:t>AT&amp;T &#233; &bogus;</a:t></a:r></a:p><a:p><a:r><a:t> </a:t></a:r></a:p>"),
         "## Slide 3\n\n- AT&T é &bogus;"},
    };
    // The map holds rId5 alone, so the run linked to rId9 keeps its text and bold but gets no
    // target. The rId5 address has a space in it, which Markdown accepts in a link only inside
    // angle brackets.
    for (const Case& c : cases) EXPECT_EQ(markdown(slide(c.body), {{"rId5", "https://x.test/a b"}}), c.expected) << c.body;
    // A link id with an empty map stays plain text.
    EXPECT_EQ(markdown(slide(shape("<a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId5\"/></a:rPr><a:t>site</a:t></a:r></a:p>"))),
              "## Slide 3\n\n- site");
}

TEST(PptxMarkdownSlide, TablesPicturesAndReferences) {
    auto tbl = [](const std::string& pr, const std::string& rows) {
        return "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>" + pr + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    };
    // Empty text gives a cell with no paragraph at all, which must still take up a column.
    auto tc = [](const std::string& t) { return "<a:tc><a:txBody>" + (t.empty() ? "" : para(t)) + "</a:txBody></a:tc>"; };
    struct Case {
        std::string body;
        std::string expected;
    };
    // The widest row sets the width, so the lone c is padded to two cells. The delimiter line
    // needs two rows: a single row goes without it even when firstRow is set, and in the third
    // case parsing drops the row without cells, which leaves one. A picture is labelled by its
    // descr, else by its name, but Picture 2 and Chart 1 count as default names and give a bare
    // [Image].
    const Case cases[] = {
        {tbl("", "<a:tr>" + tc("A|B") + tc("") + "</a:tr><a:tr>" + tc("c") + "</a:tr>"),
         "## Slide 3\n\n| A\\|B |  |\n| --- | --- |\n| c |  |"},
        {tbl("<a:tblPr firstRow=\"1\"/>", "<a:tr>" + tc("only") + "</a:tr>"), "## Slide 3\n\n| only |"},
        {tbl("<a:tblPr firstRow=\"true\"/>", "<a:tr>" + tc("x") + "</a:tr><a:tr></a:tr>"), "## Slide 3\n\n| x |"},
        {tbl("", ""), "## Slide 3"},
        {pic(R"(name="Picture 2" descr="  A   chart
of sales ")", "<a:blip r:embed=\"rId1\"/>"), "## Slide 3\n\n[Image: A chart of sales]"},
        {pic(R"(name="Picture 2")", "") + pic(R"(name="Company logo")", "") + pic(R"(name="Chart 1")", "") +
             "<p:pic/>",
         "## Slide 3\n\n[Image]\n\n[Image: Company logo]\n\n[Image]\n\n[Image]"},
        {pic(R"(descr="Tom &amp; Jerry")", ""), "## Slide 3\n\n[Image: Tom & Jerry]"},
        {"<p:graphicFrame><a:graphic><a:graphicData><c:chart xmlns:c=\"c\" r:id=\"rId7\"/></a:graphicData></a:graphic></p:graphicFrame>",
         "## Slide 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(markdown(slide(c.body)), c.expected) << c.body;
    // A list ends at a picture; a shape cut off by the end of the part is dropped.
    EXPECT_EQ(markdown("<p:sld " + NS + "><p:cSld><p:spTree>" + shape(para("item")) + pic("", "") + "<p:sp><p:txBody>" +
                       para("lost")),
              "## Slide 3\n\n- item\n\n[Image]");

    // The background picture comes first; alternate content reads one branch.
    const std::string bg =
        "<p:sld " + NS + "><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rIdB\"/></a:blipFill></p:bgPr></p:bg>"
        "<p:spTree>" + shape(para("text")) +
        "<mc:AlternateContent><mc:Choice Requires=\"x\">" + pic("", "<a:blip r:embed=\"rId1\"/>") +
        "<c:chart xmlns:c=\"c\" r:id=\"rId7\"/></mc:Choice><mc:Fallback>" + pic("", "<a:blip r:embed=\"rId2\"/>") +
        "<c:chart xmlns:c=\"c\" r:id=\"rId7\"/></mc:Fallback></mc:AlternateContent></p:spTree></p:cSld></p:sld>";
    auto parsed = parse_slide_for_markdown(bg, {});
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->blocks.size(), 3u);
    EXPECT_EQ(parsed->blocks[0].image, "rIdB");
    EXPECT_EQ(parsed->blocks[2].image, "rId1");
    EXPECT_EQ(parsed->chart_rel_ids, std::vector<std::string>{"rId7"});

    // A mismatched end tag is an error, unlike the input cut off above, which still yields the
    // blocks finished before the end.
    auto bad = parse_slide_for_markdown("<p:sld><p:cSld></p:sld>", {});
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().message.starts_with("PPTX slide XML parse error: ")) << bad.error().message;
}

TEST(PptxMarkdownRender, HeadingsNotesAndTables) {
    SlideMarkdownContent s;
    EXPECT_EQ(slide_to_markdown(5, s), "## Slide 5");
    // A blank title is not the same as an unset one: the colon stays, with nothing after it.
    s.title = "  ";
    EXPECT_EQ(slide_to_markdown(5, s), "## Slide 5:");
    s.title = " Plan ";
    SlideBlock item = SlideBlock::paragraph("x");
    item.kind = SlideBlockKind::ListItem;
    s.blocks.push_back(item);
    s.notes = " line one\nline two\r\n";
    EXPECT_EQ(slide_to_markdown(5, s), "## Slide 5: Plan\n\n- x\n\n> **Notes:** line one line two");
    // The renderer keeps a row without cells, where the parser drops it: the second row is padded
    // to the width of 1 set by the first, and two rows are enough for the delimiter line.
    s.blocks.push_back(SlideBlock::table({{""}, {}}, true));
    s.notes.reset();
    EXPECT_EQ(slide_to_markdown(5, s), "## Slide 5: Plan\n\n- x\n\n|  |\n| --- |\n|  |");
    // CR and LF each turn into a space, hence the two between a and b.
    EXPECT_EQ(render_table_md({{"a\r\nb", "c"}}, true), "| a  b | c |");
    EXPECT_EQ(render_table_md({{}, {}}, true), "");
    // The no-break space and the ideographic space count as white space too, so both ends are
    // trimmed.
    EXPECT_EQ(brevora::unicode::collapse_white_space("\u00a0 a \t\n b\u3000"), "a b");
}

TEST(PptxSlidePictures, ReferencesAndAltText) {
    const std::string xml =
        "<p:sld " + NS + "><p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\" rIdB \"/></a:blipFill></p:bgPr></p:bg>"
        "<p:spTree>" +
        pic(R"(name="Logo" descr="A red car")", "<a:blip r:embed=\"rId1\"/>") +
        pic(R"(name="Picture 3")", "<a:blip/>") + pic(R"(name="Content Placeholder 2")", "<a:blip r:embed=\"rId2\"/>") +
        pic(R"(name="Image1")", "<a:blip r:embed=\"rId2\"/><a:blip r:embed=\"rId3\"/><a:blip r:embed=\"\"/>") +
        pic(R"(descr="Tom &amp; Jerry" name="x")", "<a:blip r:embed=\"rId1\"/>") +
        "<p:grpSp>" + pic(R"(name="Logo")", "<a:blip r:embed=\"rId4\"/>") + "</p:grpSp>"
        "<mc:AlternateContent><mc:Choice Requires=\"x\">" + pic("", "<a:blip r:embed=\"rId5\"/>") +
        "</mc:Choice><mc:Fallback>" + pic("", "<a:blip r:embed=\"rId6\"/>") + "</mc:Fallback></mc:AlternateContent>"
        "</p:spTree></p:cSld></p:sld>";
    using R = std::pair<std::optional<std::string>, std::optional<std::string>>;
    // There is one entry per picture in document order, and repeated ids are kept, as rId1 shows.
    // A blip without r:embed still gets its entry, with no id. For Image1 the last non-empty
    // r:embed counts, so rId3 replaces rId2 and the empty one after it changes nothing. A descr
    // beats a name in either attribute order. The Fallback branch is skipped, so rId6 is absent.
    const PictureRefs want = {
        R{"rIdB", std::nullopt}, R{"rId1", "A red car"},  R{std::nullopt, std::nullopt}, R{"rId2", std::nullopt},
        R{"rId3", "Image1"},     R{"rId1", "Tom & Jerry"}, R{"rId4", "Logo"},            R{"rId5", std::nullopt},
    };
    EXPECT_EQ(extract_slide_pic_rids(xml), want);
    // An XML error keeps what came before it.
    EXPECT_EQ(extract_slide_pic_rids("<p:sld>" + pic("", "<a:blip r:embed=\"rId1\"/>") + "</p:x>").size(), 1u);
    EXPECT_EQ(extract_attr(R"( Id='rId1' Target=" ../media/a&amp;b.png " )", "Target"), "../media/a&b.png");
    // An empty value reads the same as a missing attribute.
    EXPECT_EQ(extract_attr(R"( Id="" )", "Id"), std::nullopt);
}

}  // namespace
