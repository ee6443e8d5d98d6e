// The content walk: content.xml fragments and the Markdown they give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/odf/text.h"
#include "codecs/unicode.h"
#include "codecs/encoding/entities.h"

namespace text = brevora::odf::text;

namespace {

// Keys are bare file names. A link to Pictures/p.png finds p.png here and is written under the
// stored name, while a name missing from the map, such as q.svg, is written as it stands.
const std::map<std::string, std::string> PICTURES = {{"p.png", "0123456789abcdef.png"}};

// The styles go in ahead of the body, so a list's style is declared before the list that names it.
// Error positions count these wrapper bytes too, which is why tests that check a byte offset pass
// their own content to md() instead.
std::string doc(std::string_view body, std::string_view styles = "") {
    return std::string("<?xml version=\"1.0\"?><office:document-content><office:automatic-styles>") +
           std::string(styles) + "</office:automatic-styles><office:body><office:text>" + std::string(body) +
           "</office:text></office:body></office:document-content>";
}

// A failure is folded into the returned string behind "ERROR: ", so one string comparison covers
// both outcomes and an unexpected error shows its message in the test output.
std::string md(std::string_view content, bool presentation = false) {
    auto r = text::content_to_markdown(content, presentation, PICTURES);
    if (!r) return "ERROR: " + r.error();
    return r->markdown;
}

std::string body_md(std::string_view body) { return md(doc(body)); }

TEST(OdfWalk, Paragraphs) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // Heading levels: 9 is cut to six hashes, but 0, x, -1, 256 and a missing level all fall back
    // to one, so 256 is not treated as a large level to cut. References are decoded once: &amp;lt;
    // becomes &lt;, and its ampersand is then escaped so that Markdown shows it literally. Runs of
    // spaces, tabs and line breaks each end up as one space, and an empty link target leaves just
    // the link's text.
    const std::vector<Case> cases = {
        {"<text:p>Hello</text:p><text:p>  </text:p><text:p>World</text:p>", "Hello\n\nWorld"},
        {R"(<text:h text:outline-level="9">T</text:h>)", "###### T"},
        {R"(<text:h text:outline-level="0">T</text:h>)", "# T"},
        {R"(<text:h text:outline-level="x">T</text:h>)", "# T"},
        {R"(<text:h text:outline-level="-1">T</text:h>)", "# T"},
        {R"(<text:h>T</text:h>)", "# T"},
        {R"(<text:h text:outline-level="+2">T</text:h>)", "## T"},
        {R"(<text:h text:outline-level="256">T</text:h>)", "# T"},
        {R"(<text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/>d</text:p>)", "a b c d"},
        // The start-tag forms of the space elements act too.
        {R"(<text:p>a<text:s></text:s>b<text:tab></text:tab>c</text:p>)", "a b c"},
        {R"(<text:p>see <text:a xlink:href="#Intro">site</text:a> now</text:p>)", "see [site](#Intro) now"},
        {R"(<text:p>see <text:a>site</text:a> now</text:p>)", "see site now"},
        {R"(<text:p>see <text:a xlink:href="">site</text:a> now</text:p>)", "see site now"},
        {"<text:p>&amp;lt; &#x41; &zzz; <![CDATA[hidden]]>x</text:p>", "\\&lt; A \\&zzz; x"},
        {"", ""},
        // Tracked changes hold deleted text and reviewers' names.
        {"<text:tracked-changes><text:changed-region><text:deletion><office:change-info><dc:creator>Rev</dc:creator>"
         "</office:change-info><text:p>gone</text:p></text:deletion></text:changed-region></text:tracked-changes>"
         "<text:p>kept</text:p>",
         "kept"},
        // A name longer than any the walk knows is not read as one.
        {"<text:p>a<x:line-breakxxxxxxxxxxxxxx/>b</text:p>", "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_md(c.body), c.expected) << c.body;
}

// An inner paragraph must not end or reset the one around it. The citation "1" stays in the host's
// text, and the two paragraphs of the note are joined by a space into one numbered entry.
TEST(OdfWalk, NestedParagraphsKeepTheirHostWhole) {
    // A footnote inside a paragraph: the host stays one block, the note goes to the end.
    EXPECT_EQ(body_md("<text:p>Before<text:note><text:note-citation>1</text:note-citation><text:note-body>"
                      "<text:p>Note one</text:p><text:p>Note two</text:p></text:note-body></text:note> after.</text:p>"),
              "Before1 after.\n\n## Notes\n\n1. Note one Note two");
    // A text box's paragraph comes first, as pictures do; the host's heading state and link survive.
    EXPECT_EQ(body_md(R"(<text:h text:outline-level="2">Head <text:a xlink:href="u">li<draw:frame><draw:text-box>)"
                      R"(<text:p>boxed</text:p></draw:text-box></draw:frame>nk</text:a></text:h>)"),
              "boxed\n\n## Head [link](u)");
}

TEST(OdfWalk, Lists) {
    // The kind of a list comes from the level element inside its style: L1 holds a number level,
    // B1 a bullet level. A list naming neither, such as Unknown, falls back to bullets.
    const std::string styles = R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1"/>)"
                               R"(</text:list-style><text:list-style style:name="B1"><text:list-level-style-bullet/>)"
                               R"(</text:list-style>)";
    struct Case {
        std::string body;
        std::string expected;
    };
    // Each numbered item is written as "1.", leaving the counting to the Markdown renderer. A
    // nested level indents by two spaces, even when the outer item has no text of its own, as in "
    // - t". Later paragraphs of a numbered item are indented by three, the width of "1. ", and
    // "tail" shows that this state comes back after an inner list closes.
    const std::vector<Case> cases = {
        {R"(<text:list text:style-name="L1"><text:list-item><text:p>a</text:p></text:list-item>)"
         R"(<text:list-item><text:p>b</text:p></text:list-item></text:list>)",
         "1. a\n\n1. b"},
        {R"(<text:list text:style-name="B1"><text:list-item><text:p>a</text:p></text:list-item></text:list>)", "- a"},
        {R"(<text:list text:style-name="Unknown"><text:list-item><text:p>a</text:p></text:list-item></text:list>)",
         "- a"},
        // An unstyled inner list inherits the numbered kind.
        {R"(<text:list text:style-name="L1"><text:list-item><text:p>a</text:p><text:list><text:list-item>)"
         R"(<text:p>c</text:p></text:list-item></text:list></text:list-item></text:list>)",
         "1. a\n\n  1. c"},
        {R"(<text:p>x</text:p><text:list text:style-name="L1"><text:list-item><text:list text:style-name="B1">)"
         R"(<text:list-item><text:p>t</text:p></text:list-item></text:list></text:list-item></text:list>)",
         "x\n\n  - t"},
        // Only the first paragraph of an item carries the marker, also after a nested list.
        {R"(<text:list text:style-name="L1"><text:list-item><text:p>Item first</text:p><text:p>Item second para</text:p>)"
         R"(<text:list><text:list-item><text:p>inner</text:p></text:list-item></text:list><text:p>tail</text:p>)"
         R"(</text:list-item></text:list><text:p>after</text:p>)",
         "1. Item first\n\n   Item second para\n\n  1. inner\n\n   tail\n\nafter"},
    };
    for (const Case& c : cases) EXPECT_EQ(md(doc(c.body, styles)), c.expected) << c.body;
}

TEST(OdfWalk, ListStyleScanStaysLinearWithUnnamedStyles) {
    // Many styles without a name before one named numbered style: each unnamed one finds the same
    // later name, which a rescanning search would read again for every style.
    std::string styles;
    // Each unnamed style is 35 bytes, so the block is 700,000 bytes. Searching from every style to
    // the name at the end would read about 7 billion bytes. No time is asserted: a scan that
    // became quadratic would show as a very slow run.
    for (int i = 0; i < 20000; ++i) styles += "<text:list-style></text:list-style>";
    styles += R"(<text:list-style style:name="N"><text:list-level-style-number/></text:list-style>)";
    EXPECT_EQ(md(doc(R"(<text:list text:style-name="N"><text:list-item><text:p>x</text:p></text:list-item></text:list>)",
                     styles)),
              "1. x");
}

// A picture is a block of its own, so it is written ahead of the paragraph that holds it, although
// "cap" comes first in the source. The alternative text is the frame's name with its outer spaces
// trimmed.
TEST(OdfWalk, Images) {
    EXPECT_EQ(body_md(R"(<text:p>cap<draw:frame draw:name=" Image 1 "><draw:image xlink:href="Pictures/p.png">)"
                      R"(</draw:image></draw:frame></text:p>)"),
              "![Image 1](0123456789abcdef.png)\n\ncap");
    // Empty-element form, a picture the package did not accept, a frame without a name.
    EXPECT_EQ(body_md(R"(<draw:frame><draw:image xlink:href="Pictures/q.svg"/></draw:frame>)"), "![](q.svg)");
    // Without a frame or a link target the image still leaves an empty mark instead of vanishing.
    EXPECT_EQ(body_md(R"(<draw:image/>)"), "![]()");
}

TEST(OdfWalk, Presentations) {
    // Built by hand because doc() wraps its body in office:text. The second page is empty on
    // purpose: it must still get a heading and count as a slide, or the third would be numbered 2.
    const std::string content =
        "<office:document-content><office:body><office:presentation>"
        "<draw:page><draw:frame><draw:text-box><text:p>Hello</text:p></draw:text-box></draw:frame>"
        "<presentation:notes><draw:frame><draw:text-box><text:p>Say</text:p><text:p>hi</text:p></draw:text-box>"
        "</draw:frame></presentation:notes></draw:page><draw:page/><draw:page><text:p>Three</text:p></draw:page>"
        "</office:presentation></office:body></office:document-content>";
    auto r = text::content_to_markdown(content, true, PICTURES);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->markdown, "## Slide 1\n\nHello\n\n**Notes:** Say hi\n\n## Slide 2\n\n## Slide 3\n\nThree");
    EXPECT_EQ(r->slide_count, 3u);
    // The same bytes with the flag off: the caller's flag decides whether pages become slides, not
    // the office:presentation element.
    auto t = text::content_to_markdown(content, false, PICTURES);
    ASSERT_TRUE(t);
    // In a text document pages are not slides, but speaker notes are still written.
    EXPECT_EQ(t->markdown, "Hello\n\n**Notes:** Say hi\n\nThree");
    EXPECT_EQ(t->slide_count, 0u);
}

TEST(OdfWalk, Tables) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // These helpers return plain strings, so a whole table can be placed inside a cell to build
    // the nested case.
    auto cell = [](std::string_view t) { return "<table:table-cell><text:p>" + std::string(t) + "</text:p></table:table-cell>"; };
    auto row = [](std::string cells) { return "<table:table-row>" + cells + "</table:table-row>"; };
    auto table = [](std::string rows) { return "<table:table>" + rows + "</table:table>"; };
    // The first row with text becomes the header, and shorter rows are padded to the table's
    // width. Rows with nothing but empty cells are dropped, and a table of such rows gives no
    // output. A nested table is flattened into its cell, with "; " between rows and an escaped
    // pipe between cells, since a bare pipe would split the outer row.
    const std::vector<Case> cases = {
        {table(row(cell("Name") + cell("Age")) + row(cell("Ann") + cell("7"))), "| Name | Age |\n| --- | --- |\n| Ann | 7 |"},
        {table(row(cell("A") + cell("B"))), "| A | B |\n| --- | --- |"},
        {table(row(cell("x") + cell("y")) + row(cell("x"))), "| x | y |\n| --- | --- |\n| x |  |"},
        {table(row(cell("a|b"))), "| a\\|b |\n| --- |"},
        // Two paragraphs in a cell are kept apart.
        {table(row("<table:table-cell><text:p>A</text:p><text:p>B</text:p></table:table-cell>" + cell("C"))),
         "| A B | C |\n| --- | --- |"},
        {table(row("<table:table-cell/><table:covered-table-cell/>")) + "<text:p>p</text:p>", "p"},
        {table(row(cell("x")) + row("<table:table-cell/>") + row(cell("y"))), "| x |\n| --- |\n| y |"},
        {table(row(cell("Outer") + "<table:table-cell><text:p>Outer</text:p>" +
                   table(row(cell("a") + cell("b")) + row(cell("c"))) + "</table:table-cell>")),
         "| Outer | Outer a \\| b; c |\n| --- | --- |"},
        // A link inside a cell is written in the cell.
        {table(row(R"(<table:table-cell><text:p>go <text:a xlink:href="u">there</text:a></text:p></table:table-cell>)")),
         "| go [there](u) |\n| --- |"},
        {row(cell("stray")), "stray"},
    };
    for (const Case& c : cases) EXPECT_EQ(body_md(c.body), c.expected) << c.body;
}

TEST(OdfWalk, ColumnRepeats) {
    auto one_row = [](std::string cells) {
        return body_md("<table:table><table:table-row>" + cells + "</table:table-row></table:table>");
    };
    // The count is spliced in as raw text so that values that are not numbers can be tried as
    // well.
    auto rep = [](std::string_view n, std::string_view t) {
        return R"(<table:table-cell table:number-columns-repeated=")" + std::string(n) + R"("><text:p>)" +
               std::string(t) + "</text:p></table:table-cell>";
    };
    EXPECT_EQ(one_row(rep("3", "x")), "| x | x | x |\n| --- | --- | --- |");
    // An unusable count means one cell, so the content is never lost. The 30-digit number belongs
    // here too: it is too large to read and gives 1, whereas 99999 below is readable and is cut to
    // the limit.
    for (std::string_view n : {"0", "", "abc", "-2", "+", "123456789012345678901234567890"})
        EXPECT_EQ(one_row(rep(n, "x")), "| x |\n| --- |") << n;
    EXPECT_EQ(one_row(rep("+2", "x")), "| x | x |\n| --- | --- |");
    // A row of n cells has n + 1 pipes, hence the minus one. The output must contain a newline,
    // because its position is used as an offset, and the cell texts must hold no pipes.
    auto count_cells = [](const std::string& m) { return std::count(m.begin(), m.begin() + static_cast<long>(m.find('\n')), '|') - 1; };
    EXPECT_EQ(count_cells(one_row(rep("99999", "x"))), 16384);
    // Empty cells between filled ones keep their number, so that B stays in its column: 1 + 100 +
    // 1 = 102.
    EXPECT_EQ(count_cells(one_row(rep("1", "A") + R"(<table:table-cell table:number-columns-repeated="100"/>)" + rep("1", "B"))), 102);
    // With nothing after it, the run of 1000 empty cells is cut to 64, and A makes 65.
    EXPECT_EQ(count_cells(one_row(rep("1", "A") + R"(<table:table-cell table:number-columns-repeated="1000"/>)")), 65);
}

TEST(OdfWalk, MalformedContent) {
    // The two start tags take 25 and 13 bytes, so the input ends at byte 38.
    EXPECT_EQ(md("<office:document-content><office:body>"),
              "ERROR: ODF content.xml ends with 2 unclosed element(s) at byte 38: the document is truncated");
    struct Case {
        std::string content;
        std::string prefix;
    };
    // Offsets start at zero and point at the first byte of the offending markup: </a> follows the
    // six bytes of <a><b>, and the bare ampersand follows 3 + 8 + 2 bytes.
    const std::vector<Case> cases = {
        {"<a><b></a>", "ODF content.xml is malformed at byte 6: "},
        {"<a><text:p>x & y</text:p></a>", "ODF content.xml is malformed at byte 13: "},
        {"<a><text:p>x</text:p><b", "ODF content.xml is malformed at byte 21: "},
    };
    for (const Case& c : cases) {
        std::string got = md(c.content);
        // The comparison stops after the position, so the wording of the parser's reason is left
        // open.
        EXPECT_EQ(got.substr(0, std::min(got.size(), std::string("ERROR: ").size() + c.prefix.size())), "ERROR: " + c.prefix)
            << c.content;
    }
    std::string deep;
    for (int i = 0; i < 10001; ++i) deep += "<a>";
    // Each tag is three bytes, so byte 30000 is the start of the 10001st: 10000 open elements are
    // accepted and one more is refused. Finding the prefix at position 0 with rfind is a
    // starts-with test.
    EXPECT_EQ(md(deep).rfind("ERROR: ODF content.xml is malformed at byte 30000: ", 0), 0u) << md(deep).substr(0, 100);
    // Positions count the replacement characters, not the bytes they replaced: the caller hands
    // the walk decoded text.
    std::string replaced = "<a>\xEF\xBF\xBD</b>";
    // The replacement character is three bytes long in UTF-8, so the wrong end tag starts at 3 + 3
    // = 6.
    EXPECT_EQ(md(replaced).rfind("ERROR: ODF content.xml is malformed at byte 6: ", 0), 0u);
    // References in a DOCTYPE are not expanded.
    EXPECT_EQ(md("<!DOCTYPE d [<!ENTITY e \"boom\">]><r><text:p>&e;</text:p></r>"), "\\&e;");
}

TEST(OdfWalk, ExpansionIsCapped) {
    // A wide repeated row of long text in many rows would give gigabytes of pipe table.
    std::string cell_text(1000, 'x');
    std::string rows;
    // About 40 KB of input stands for 40 x 16384 x 1000 bytes, some 655 MB. One row gives about 16
    // MB, so the limit of 256 MiB is passed at around the 17th.
    for (int i = 0; i < 40; ++i)
        rows += R"(<table:table-row><table:table-cell table:number-columns-repeated="16384"><text:p>)" + cell_text +
                "</text:p></table:table-cell></table:table-row>";
    EXPECT_EQ(body_md("<table:table>" + rows + "</table:table>"),
              "ERROR: ODF content.xml expands beyond 268435456 bytes of Markdown");
    // Deep list indents repeated on many paragraphs.
    std::string lists;
    // The depth has to stay below the limit of 10000 elements, counting the root, the item and the
    // paragraph as well, or the nesting error would come first.
    for (int i = 0; i < 9990; ++i) lists += "<text:list>";
    std::string paras;
    // At two spaces a level each paragraph carries nearly 20,000 bytes of indent, so 14000 of them
    // give about 280 MB, just past the limit. Below roughly 13,400 paragraphs the output would fit
    // and the test would fail.
    for (int i = 0; i < 14000; ++i) paras += "<text:p>x</text:p>";
    std::string closes;
    for (int i = 0; i < 9990; ++i) closes += "</text:list>";
    EXPECT_EQ(md("<r>" + lists + "<text:list-item>" + paras + "</text:list-item>" + closes + "</r>"),
              "ERROR: ODF content.xml expands beyond 268435456 bytes of Markdown");
}

TEST(OdfTextHelpers, CollapseDecodeAttr) {
    EXPECT_EQ(brevora::unicode::collapse_white_space("  a \t\n b  "), "a b");
    // The literal is split because a hex escape takes every hex digit that follows, and the b
    // would otherwise become part of it.
    EXPECT_EQ(brevora::unicode::collapse_white_space("a\xC2\xA0" "b"), "a b");
    EXPECT_EQ(brevora::unicode::collapse_white_space("a\xE3\x80\x80\xE2\x80\xA8 b"), "a b");
    // Decoding is a single pass, so &amp;lt; gives &lt; and not a bare <. Numeric references are
    // left as they are.
    EXPECT_EQ(brevora::encoding::decode_predefined("&amp;lt; &lt;&gt;&quot;&apos; &#65;"), "&lt; <>\"' &#65;");
    // The first attribute with the right local name wins, whatever its prefix: in the third tag
    // x:style-name is taken although text:style-name matches exactly. The stray quote in the last
    // tag must not hide the attribute after it.
    for (std::string_view tag : {R"(<e text:style-name="v" style-name="w"/>)", R"(<e style-name="v"/>)",
                                 R"(<e x:style-name="v" text:style-name="w"/>)", R"(<e bad"="q" s:style-name="v"/>)"}) {
        brevora::xml::Reader reader(tag);
        brevora::xml::Event ev;
        ASSERT_TRUE(reader.next(ev));
        // The fallback text tells a missing attribute from one that is present but empty.
        EXPECT_EQ(text::attr(ev, "text:style-name").value_or("<none>"), "v") << tag;
    }
    brevora::xml::Reader reader(R"(<e a="1&amp;2"/>)");
    brevora::xml::Event ev;
    ASSERT_TRUE(reader.next(ev));
    // The prefix asked for need not be in the tag either, and the value comes back with its
    // references decoded.
    EXPECT_EQ(text::attr(ev, "x:a").value_or(""), "1&2");
    EXPECT_FALSE(text::attr(ev, "b"));
}

}  // namespace
