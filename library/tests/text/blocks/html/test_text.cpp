#include <gtest/gtest.h>

#include "text/blocks/html/html_blocks.h"
#include "codecs/unicode.h"

namespace brevora::text::html {
namespace {

TEST(HtmlText, EntityDecoding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"caf&eacute; &Uuml;ber &ccedil;a &AMP; &foo;", "café Über ça & &foo;"},
        {"&amp;lt;", "&lt;"},                 // resolved once, not rescanned
        {"AT&T;", "AT&T;"},                   // unknown name stays as written
        {"&copy no semicolon", "&copy no semicolon"},
        {"a&nbsp;b", "a b"},                  // a plain space
        {"&bull;&mdash;&ndash;&minus;", "*---"},
        {"&#39;&apos;&quot;&lt;&gt;", "''\"<>"},
        {"&#x41;&#65;&#X41;", "AAA"},
        {"&#xD800;&#;&;", "&#xD800;&#;&;"},
        {"&abcdefghijklm;", "&abcdefghijklm;"},  // a name of 13 characters is never a reference
        {"&&amp;", "&&"},
        {"&eacute&amp;", "&eacute&"},             // the first ';' belongs to the second reference
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_html_entities(in), out) << in;
}

TEST(HtmlText, StripAndNormalize) {
    EXPECT_EQ(strip_tags("<p>a</p><br>b<span>c</span>", true), "\na\n\nbc");
    EXPECT_EQ(strip_tags("<p>a</p><br>b", false), "ab");
    EXPECT_EQ(strip_tags("<div>a</div><dt>b</dt><b>c</b>d<h2>e</h2>", true), "\na\n\nb\ncd\ne\n");
    EXPECT_EQ(strip_tags("<tr><td>a</td><th>b</th></tr>", true), "\n a  b \n");
    EXPECT_EQ(strip_tags("<div>a</div><dt>b</dt>", false), "ab");
    EXPECT_EQ(strip_tags("a < b &amp; c", true), "a < b & c");
    // Markup that is no element gives no text, nor does a tag the end of the text cuts.
    EXPECT_EQ(strip_tags("a<?xml version=\"1.0\" encoding=\"utf-8\"?>b<!DOCTYPE svg>c<![CDATA[x]]>d", true), "abcd");
    EXPECT_EQ(strip_tags("a<span><svg x=\"0\"", true), "a");
    EXPECT_EQ(strip_tags("a</sp", true), "a");
    EXPECT_EQ(strip_tags("a <3 b <", true), "a <3 b <");
    EXPECT_EQ(strip_tags("<a title=\"x>y\">z</a>", true), "z");
    EXPECT_EQ(normalize_inline_text("  Hello \n\n\t world  \r\n"), "Hello\nworld");
    // References are resolved once the tags are gone: what they give is text, never a tag.
    EXPECT_EQ(normalize_inline_text(strip_tags("a &lt;b&gt; c", true)), "a <b> c");
    EXPECT_EQ(normalize_inline_text(strip_tags("<code>&lt;em&gt;x_y&lt;/em&gt;</code>", true)), "<em>x_y</em>");
    EXPECT_EQ(brevora::unicode::collapse_white_space("\u00a0 a \u3000\t b\u2028"), "a b");
    EXPECT_EQ(normalize_code_text("  x  \n\n   \n    y \t\n"), "x\n    y");
}

TEST(HtmlText, CollapsingWhiteSpaceAroundLongWords) {
    // Words longer than a 16-byte step, with the byte that ends them at every kind of place: a
    // control byte and a non-ASCII letter stay inside a word, a no-break or ideographic space ends
    // it as an ASCII blank does.
    const std::string w20 = "abcdefghijklmnopqrst", w16 = "0123456789abcdef";
    const struct {
        std::string in, out;
    } cases[] = {
        {w20 + " \t\n " + w16 + "  ", w20 + " " + w16},
        {w16 + "\x01" + w16 + "\x7F", w16 + "\x01" + w16 + "\x7F"},
        {w20 + "\u00e9" + w20 + "\u4e2d", w20 + "\u00e9" + w20 + "\u4e2d"},
        {w16 + "\u00a0" + w20 + "\u3000\u2028" + w16, w16 + " " + w20 + " " + w16},
        {"\u00a0\u00a0" + w20 + "\u200a", w20},
        {"\x0B\x0C\r" + w16 + "\x1F" + "\x0D", w16 + "\x1F"},
    };
    for (const auto& c : cases) EXPECT_EQ(brevora::unicode::collapse_white_space(c.in), c.out) << c.in;
}

TEST(HtmlText, InnerHtmlAndSlices) {
    EXPECT_EQ(extract_inner_html("<p class=a>x</P>", "p"), "x");
    EXPECT_EQ(extract_inner_html("<p>x", "p"), "x");
    EXPECT_EQ(extract_inner_html("<div>x</div>", "p"), std::nullopt);
    EXPECT_EQ(extract_inner_html("<p>a<pre>b</pre>", "p"), "a<pre>b");  // last "</p" may be "</pre"
    EXPECT_EQ(extract_tag_blocks("<li>a<li>b</li><li>c", "li"),
              (std::vector<std::string_view>{"<li>a", "<li>b</li>", "<li>c"}));
}

TEST(HtmlTables, Rendering) {
    struct Case {
        const char* name;
        const char* html;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"header row then data", "<table><tr><th>Name</th><th>Age</th></tr><tr><td>Ann</td><td>31</td></tr></table>",
         "Name | Age\nAnn | 31"},
        {"sections count like rows", "<table><thead><tr><th>H</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>",
         "H\n1"},
        {"th cells listed first", "<table><tr><td>a</td><th>b</th></tr></table>", "b | a"},
        {"empty cells and rows left out", "<table><tr><td> </td></tr><tr><td>x</td><td></td></tr></table>", "x"},
        {"no rows", "<table><caption>c</caption></table>", std::nullopt},
        {"nested table folded into its cell",
         "<table><tr><td>cell<table><tr><td>x</td><td>y</td></tr><tr><td>z</td><td>w</td></tr></table></td></tr></table>",
         "cell x | y / z | w"},
        // Left-out end tags are implied: a cell ends where the next cell or row starts.
        {"unclosed rows and cells", "<table><tr><td>a<td>b<tr><td>c</table>", "a | b\nc"},
        {"unclosed header cells", "<table><tr><th>H1<th>H2<tr><td>A<td>B</table>", "H1 | H2\nA | B"},
        {"unclosed cells ended by their row's end", "<table><tr><td>a<td>b</tr><tr><td>c</tr></table>", "a | b\nc"},
        {"unclosed rows ended by a section", "<table><thead><tr><th>H</thead><tbody><tr><td>1<tr><td>2</tbody></table>",
         "H\n1\n2"},
        {"unclosed cells around a nested table",
         "<table><tr><td>a<table><tr><td>x<td>y</table><td>b</table>", "a x | y | b"},
        {"a nested table's end tag ends its open cell, not the outer one",
         "<table><tr><td>a<table><tr><td>x</table></td><td>b</td></tr><tr><td>c</td></tr></table>", "a x | b\nc"},
        {"a nested table left open holds the rest", "<table><tr><td>a<table><tr><td>x</td></tr></td><td>b</td></tr><tr><td>c</td></tr></table>",
         "a b c x"},
        {"self-closing cells and rows hold nothing", "<table><tr><td>a</td><td/>b<td>c</td></tr><tr/><tr><td>d</table>",
         "a | c\nd"},
        {"caption of a nested table stays in its cell",
         "<table><tr><td>a<table><caption>Cap</caption><tr><td>x</td></tr></table></td></tr></table>", "a Cap x"},
        // A line break would end the row: the blocks of a cell are separated by spaces.
        {"br in a cell becomes a space", "<table><tr><td>a<br>b</td></tr></table>", "a b"},
        {"paragraphs in a cell stay in its row", "<table><tr><td><p>a</p><p>b</p></td><td>c</td></tr></table>",
         "a b | c"},
    };
    for (const auto& c : cases) EXPECT_EQ(render_table_with(c.html, "\n"), c.text) << c.name;
}

// A table long enough that the search for its end reads the whole page's tags reads its rows from
// them where they are the table's own, and reads the table itself where they are not: the text is
// the same as when the table stands alone.
TEST(HtmlTables, LongTableReadsTheSameAsAlone) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"plain rows and a nested table",
         "<tr><td>a<td>b<table><tr><td>x</table></td><tr><td>c<colgroup><col></colgroup><td>d</table>"},
        {"a tag inside a comment", "<tr><td>a<!-- <td>x --> b</td></tr></table>"},
        {"a quoted value whose quote closes only after the page's last '>'",
         "<tr><td>a</td><td title=\"b>c</td></tr></table> \""},
        {"the last end tag inside a value, the table left open", "<tr><td>a</td></tr><tr><td title=\"</table>\">b</td></tr>"},
    };
    std::string filler;
    for (int i = 0; i < 1000; ++i) filler += "word ";
    for (const auto& [name, rest] : cases) {
        const std::string page = "<table><tr><td>" + filler + "</td></tr>" + rest;
        std::optional<std::string> table;
        for (const HtmlBlock& b : parse_html_blocks(page))
            if (b.kind == HtmlBlockKind::Table && !table) table = b.text;
        EXPECT_EQ(table, render_table_with(page, "\n")) << name;
    }
}

TEST(HtmlHeadings, StackAndMetadata) {
    HeadingStack st = {{1, "A"}, {2, "B"}, {3, "C"}};
    update_heading_stack(st, 2, "D");
    EXPECT_EQ(st, (HeadingStack{{1, "A"}, {2, "D"}}));
    EXPECT_EQ(html_metadata(std::nullopt).dump(),
              R"({"section_heading":null,"heading_path":null,"footnotes_captions":[],"page_number":null,"document_metadata":{"source_type":"html"}})");
    EXPECT_EQ(html_metadata_with_path(std::string("B"), {"A", "B"}, 2).dump(),
              R"({"section_heading":"B","heading_path":["A","B"],"section_level":2,"footnotes_captions":[],"page_number":null,"document_metadata":{"source_type":"html"}})");
}

}  // namespace
}  // namespace brevora::text::html
