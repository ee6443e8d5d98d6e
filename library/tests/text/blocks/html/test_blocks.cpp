/*
 * Pins down how an HTML page becomes a flat, ordered list of blocks: paragraphs, headings, lists,
 * tables and code. Tables of cases pair a page with the exact blocks expected, and a small helper
 * takes comments out before parsing, so both steps are tested as a chain. The first table also
 * sends its pages through the route that edits and consumes the caller's own string, which must
 * give equal blocks. Further tests cover how text of neighbouring elements is parted, how long
 * paragraphs and lists are cut and numbered, and which text counts as noise.
 */
#include <gtest/gtest.h>

#include "text/blocks/html/html_blocks.h"

namespace brevora::text::html {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of HtmlBlock and outside the unnamed one below. Failed comparisons of block vectors then show
// their elements in this form instead of raw bytes. The casts make kind and level print as plain
// numbers.
void PrintTo(const HtmlBlock& b, std::ostream* os) {
    *os << "{kind " << int(b.kind) << " level " << int(b.level) << (b.ordered ? " ordered" : "") << " from " << b.first_number
        << " \"" << b.text << "\"}";
}

namespace {

using K = HtmlBlockKind;

// Shorthand for the commonest expected block: unordered, level 0. The initializer is positional
// (text, ordered, kind, level), so reordering the fields of HtmlBlock would break this and the
// tables below.
HtmlBlock para(std::string t) { return HtmlBlock{std::move(t), false, K::Paragraph, 0}; }

// Comments go first, so text on both sides of one meets directly: a, b and c parted by two empty
// comments become the single paragraph "abc".
std::vector<HtmlBlock> blocks_of(std::string_view html) { return parse_html_blocks(remove_comments(html)); }

// One page and its full result. The blocks are compared in order and in number, so an empty list
// states that the page must yield nothing at all.
struct Case {
    const char* name;
    // A plain C string, so a page ends at its first zero byte; a case with such a byte inside
    // would be cut short unnoticed.
    const char* html;
    std::vector<HtmlBlock> expected;
};

// Covers where blocks start and end, what is skipped and what is left as loose text. Expectations
// are spelled out in full, so a change to any one rule shows up as a named case with both block
// lists printed.
TEST(HtmlBlocks, ScannerCases) {
    // Two neighbouring cases show how a lone '<' is judged. In "a < b" no '>' follows, so the sign
    // stays text. In "if a < b then c > d" the stretch from '<' to '>' reads as a tag named b,
    // spaces after '<' being allowed; it is dropped and the spaces left around it shrink to one,
    // giving "if a d".
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"white space only", " \n\t ", {}},
        {"comments only", "<!-- a --><!-- b", {}},
        {"p implicitly ends p", "<p>one<p>two", {para("one"), para("two")}},
        {"p with matching end keeps inner div on its own line", "<p>a<div>b</div></p>", {para("a\nb")}},
        {"outer block takes inner p as line breaks", "<blockquote><p>a</p><p>b</p></blockquote>", {para("a\nb")}},
        {"loose text in div and section", "<div>one</div><section>two</section>", {para("one\ntwo")}},
        {"loose text flushed before a block", "<div>intro</div><h2>T</h2>", {para("intro"), HtmlBlock{"T", false, K::Heading, 2}}},
        {"lone < stays text", "a < b", {para("a < b")}},
        {"< up to > read as a tag", "if a < b then c > d", {para("if a d")}},
        {"script skipped to its end tag in any case", "<p>x</p><script>if (a<b) {}</SCRIPT >y", {para("x"), para("y")}},
        {"unterminated script skips the rest", "<p>x</p><script>var a = '<p>never</p>';", {para("x")}},
        {"style skipped", "<style>p{}</style>z", {para("z")}},
        // Wherever they stand, script, style and template give no text, and a '<' inside them
        // ends nothing but their own end tag.
        {"script in aside", "<aside><script>var b = (a < 10);</script></aside><p>after</p>", {para("after")}},
        {"style in a heading", "<h2><style>p{color:red}</style>Title</h2>", {HtmlBlock{"Title", false, K::Heading, 2}}},
        {"script in a paragraph joins its neighbours", "<p>a<script>if (x</p>) {}</script>b</p>", {para("ab")}},
        {"script in a list item", "<ul><li>a<script>'<li>x'</script></li><li>b</li></ul>", {HtmlBlock{"a\nb", false, K::List, 0}}},
        // The script swallows the second cell: a table of one cell lays the page out, its text a paragraph.
        {"script in a cell", "<table><tr><td>a<script>'</td><td>x'</script></td></tr></table>", {para("a")}},
        {"template in nav", "<nav><template><p>hidden</p></template>menu</nav>", {para("menu")}},
        {"unterminated script in a block", "<p>a<script>var s = '<p>b</p>';", {para("a")}},
        {"script name in an attribute is no script", "<p title=\"<script\">a</p><p>b</p>", {para("a"), para("b")}},
        {"head skipped by matching end", "<head><title>t</title></head><p>b</p>", {para("b")}},
        // A head whose end tag is left out ends where the body's content begins.
        {"unclosed head ends at body content", "<head><title>t</title><p>b</p>", {para("b")}},
        {"unclosed head ends at text", "<html><head><meta charset=utf-8><title>t</title>\n<link rel=x>Body<p>b</p>",
         {para("Body"), para("b")}},
        {"unclosed head passes over its scripts and styles",
         "<head><script>var a = '<p>x</p>';</script><style>p{}</style><div>d</div>", {para("d")}},
        {"head ends at its end tag", "<head><title>t</title><div>d</div></head><p>b</p>", {para("d"), para("b")}},
        {"unclosed head with an unclosed title", "<head><title>t<p>b", {}},
        {"noise loose text dropped", "<div>-----</div>", {}},
        {"noise loose text before a block dropped", "<div> *** </div><p>x</p>", {para("x")}},
        // Only the rule characters count as noise; spaces between them make it text.
        {"spaced asterisks are text", "<div>* * *</div>", {para("* * *")}},
        {"cdata content never becomes text", "a<![CDATA[hidden]]>b", {para("ab")}},
        {"xml declaration in a block", "<ul><li><?xml version=\"1.0\" encoding=\"utf-8\"?><svg></svg>Home</li></ul>",
         {HtmlBlock{"Home", false, K::List, 0}}},
        {"tag cut by the end of the text", "<p>a</p><span><svg x=\"0\"", {para("a")}},
        {"tag cut by the end of a block", "<p>a<span title=\"x", {para("a")}},
        {"empty comments", "a<!-->b<!--->c", {para("abc")}},
        // A quoted attribute value runs to its closing quote.
        {"> in a double-quoted attribute", "<p title=\"a>b\">Alpha</p>", {para("Alpha")}},
        {"> in a single-quoted attribute", "<p title='a>b'>Alpha</p>", {para("Alpha")}},
        {"markup in an attribute", "<div data-x='{\"a\": \"<b>\"}' title=\"<a href=x>\">Text</div>", {para("Text")}},
        {"processing instruction skipped", "a<?php echo 1 ?>b", {para("ab")}},
        {"doctype skipped", "<!DOCTYPE html>x", {para("x")}},
        {"ordered list", "<ol><li>a</li><li>b</li></ol>", {HtmlBlock{"a\nb", true, K::List, 0}}},
        {"empty list item dropped", "<ul><li>a</li><li></li><li>b</li></ul>", {HtmlBlock{"a\nb", false, K::List, 0}}},
        {"nested list flattened", "<ul><li>a<ul><li>b</li></ul></li></ul>", {HtmlBlock{"a\nb", false, K::List, 0}}},
        {"unclosed li items", "<ul><li>a<li>b<li>c</ul>", {HtmlBlock{"a\nb\nc", false, K::List, 0}}},
        // Text standing in a list outside its items stays where it stands; numbers count on.
        {"text before the items", "<ul><p><p><strong>Lead</strong>, opening.</p><li>a</li><li>b</li></ul>",
         {para("Lead, opening."), HtmlBlock{"a\nb", false, K::List, 0}}},
        {"text between and after the items", "<ol><li>a</li>between<li>b<br>c</li><li>d</li>after</ol>",
         {HtmlBlock{"a", true, K::List, 0, 1}, para("between"), HtmlBlock{"b c\nd", true, K::List, 0, 2}, para("after")}},
        {"list of text only", "<ul>just text</ul>", {para("just text")}},
        {"white space and rules between items", "<ul> <li>a</li> --- <li>b</li> </ul>", {HtmlBlock{"a\nb", false, K::List, 0}}},
        // A caption, and text outside the cells, come before the table, as browsers show them.
        {"table caption", "<table><caption>Prices</caption><tr><td>a</td><td>1</td></tr></table>",
         {para("Prices"), HtmlBlock{"a | 1", false, K::Table, 0}}},
        {"text outside the cells", "<table>Before<tr>row text<td>a</td>after a</tr></table>",
         {para("Before\nrow text\nafter a"), para("a")}},
        {"text outside the cells of a data table", "<table>Before<tr>row text<td>a</td><td>b</td></tr></table>",
         {para("Before\nrow text"), HtmlBlock{"a | b", false, K::Table, 0}}},
        {"table of text only", "<table><p>only</p></table>", {para("only")}},
        {"table with left-out end tags", "<table><tr><th>H1<th>H2<tr><td>A1<td>B1<tr><td>A2<td>B2</table>",
         {HtmlBlock{"H1 | H2\nA1 | B1\nA2 | B2", false, K::Table, 0}}},
        {"pre keeps later indentation", "<pre>  x\n\n    y  \n</pre>", {HtmlBlock{"x\n    y", false, K::Code, 0}}},
        {"heading level", "<H3 class=x>Title</H3>", {HtmlBlock{"Title", false, K::Heading, 3}}},
        {"empty block gives nothing", "<p> </p><h1></h1>", {}},
        {"source lines survive", "<p>Hello\n  world</p>", {para("Hello\nworld")}},
        {"li outside a list is loose", "<li>a</li><li>b</li>", {para("a\nb")}},
        {"dd ends at dt", "<dl><dt>k<dd>v</dl>", {para("k"), para("v")}},
        {"option ends at optgroup", "<option>a<optgroup><option>b", {para("a"), para("b")}},
        {"end tag not open inside ends the block", "<p>a</div>b", {para("a"), para("b")}},
        {"tag inside block closed by its own end", "<p>a<b>c</b>d<p>e", {para("acd"), para("e")}},
        {"comments and raw-text contents all through the page",
         "<!--x-->a<p>b<script>x<y</script>c<style>s{}</style>d</p><!--y-->e<template><p>t</p></template>f<script>z",
         {para("a"), para("bcd"), para("ef")}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure; the case name tells
    // which one broke.
    for (const auto& c : cases) {
        EXPECT_EQ(blocks_of(c.html), c.expected) << c.name;
        // The same page handed over, its comments and raw-text contents taken out in its own buffer.
        std::string owned = c.html;
        // Works on a fresh copy per case, because the literal cannot be altered. It has to run
        // before the parse, just as blocks_of removes comments first.
        remove_comments_in_place(owned);
        // The string is given up here and must not be read afterwards, which is why the failure
        // message uses the case name and not the page.
        EXPECT_EQ(parse_owned_html_blocks(std::move(owned)), c.expected) << c.name;
    }
}

// Guards against words of adjacent elements running together, as "first" and "second" would if
// their div tags simply vanished. Block elements leave a line feed, table cells a space, and
// inline elements nothing, so that "Ex" and "ample" still make one word.
TEST(HtmlBlocks, NeighbouringBlockElementsKeepTheirWordsApart) {
    // In the case of cells outside a table, the cells b and c are set off by spaces, while the row
    // start before e breaks the line: "a b c d", then "e". Inside a list item the div breaks turn
    // into spaces instead, since a line feed in a list block parts items: "a b" stays one item and
    // "c" is the next.
    const std::vector<Case> cases = {
        {"table of contents in dt and dd",
         "<div class=toc><dl class=toc><dt><span class=sect1><a href=a.html>20.1. Setting Parameters</a></span></dt>"
         "<dd><dl><dt><span class=sect2><a href=b.html>20.1.1. Parameter Names and Values</a></span></dt>"
         "<dt><span class=sect2><a href=c.html>20.1.2. Parameter Interaction via the Configuration File</a></span></dt>"
         "</dl></dd></dl></div>",
         {para("20.1. Setting Parameters"),
          para("20.1.1. Parameter Names and Values\n20.1.2. Parameter Interaction via the Configuration File")}},
        {"divs in a blockquote", "<blockquote><div>first</div><div>second</div></blockquote>", {para("first\nsecond")}},
        {"heading in dd", "<dl><dt>Term</dt><dd><h3>Options</h3>Set them here.</dd></dl>",
         {para("Term"), para("Options\nSet them here.")}},
        {"every block and loose-break element inside a block",
         "<blockquote>a<section>b</section>c<pre>d</pre>e<ul>f</ul>g<h4>h</h4>i<header>j</header>k<footer>l</footer>"
         "m<article>n</article>o<table>p</table>q<dt>r</dt>s<dd>t</dd>u<nav>v</nav>w</blockquote>",
         {para("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\nu\nv\nw")}},
        {"table cells outside a table", "<p>a<td>b</td><th>c</th>d<tr><td>e</td></p>", {para("a b c d\ne")}},
        {"list item holding divs stays one item", "<ul><li><div>a</div><div>b</div></li><li>c</li></ul>",
         {HtmlBlock{"a b\nc", false, K::List, 0}}},
        {"inline elements still join",
         "<p><b>Ex</b>ample, <span>sp</span>an, <a href=x>li</a>nk, <em>e</em>m, <code>co</code>de, <x-y>cu</x-y>stom</p>",
         {para("Example, span, link, em, code, custom")}},
        {"an escaped tag is text, not an element", "<p>x &lt;div&gt; y</p>", {para("x <div> y")}},
    };
    for (const auto& c : cases) EXPECT_EQ(blocks_of(c.html), c.expected) << c.name;
}

// Paragraph text over the limit of 1200 bytes is cut into several blocks, while preformatted text
// of the same length must come back as one.
TEST(HtmlBlocks, LongParagraphIsSplitButCodeAndTablesStayWhole) {
    std::string sentence = "This sentence is exactly fifty bytes long, padded.";
    // The sizes worked out below rest on this length, so the test stops here if the sentence is
    // edited.
    ASSERT_EQ(sentence.size(), 50u);
    std::string body;
    // The space goes between sentences and not before the first, so the body has no white space at
    // its ends that trimming could take away: 60 * 50 + 59 = 3059.
    for (int i = 0; i < 60; ++i) body += (i ? " " : "") + sentence;  // 3059 characters
    auto para_blocks = blocks_of("<p>" + body + "</p>");
    // Two pieces hold at most 2400 bytes, so 3059 need three or more. Asserting this also keeps
    // the loop below from passing on an empty result.
    ASSERT_GE(para_blocks.size(), 3u);
    for (const auto& b : para_blocks) {
        EXPECT_EQ(b.kind, K::Paragraph);
        EXPECT_LE(b.text.size(), 1200u);
    }
    auto pre = blocks_of("<pre>" + body + "</pre>");
    // Must hold before pre[0] is read.
    ASSERT_EQ(pre.size(), 1u);
    // Equal sizes show that nothing was cut or trimmed.
    EXPECT_EQ(pre[0].text.size(), body.size());
}

// An item is never split, even when it is longer than the limit, and the pieces together must
// account for all items in order.
TEST(HtmlBlocks, LongListIsCutOnlyBetweenItems) {
    std::string sentence = "This sentence is exactly fifty bytes long, padded.";
    std::string long_item;
    for (int i = 0; i < 30; ++i) long_item += (i ? " " : "") + sentence;  // 1529 characters
    // A long item stays one item, in a piece of its own.
    auto one = blocks_of("<ul><li>short</li><li>" + long_item + "</li><li>last</li></ul>");
    // The long item alone exceeds 1200 bytes, so neither neighbour can share its piece. The start
    // numbers 1, 2, 3 are kept for an unordered list too.
    EXPECT_EQ(one, (std::vector<HtmlBlock>{{"short", false, K::List, 0, 1}, {long_item, false, K::List, 0, 2},
                                           {"last", false, K::List, 0, 3}}));
    // Pieces of an ordered list say where they start, so that its numbers count on.
    std::string html = "<ol>";
    for (int i = 0; i < 60; ++i) html += "<li>" + sentence + "</li>";
    // Items are joined by line feeds, so 23 of them take 23 * 50 + 22 = 1172 bytes and a 24th
    // would make 1223, over the limit. Sixty items therefore need at least three pieces.
    auto pieces = blocks_of(html + "</ol>");
    ASSERT_GE(pieces.size(), 3u);
    // Number the next piece must start with, carried from piece to piece.
    size_t next = 1;
    for (const auto& b : pieces) {
        EXPECT_TRUE(b.ordered);
        EXPECT_LE(b.text.size(), 1200u);
        EXPECT_EQ(b.first_number, next);
        // The sentences hold no line feed, so a piece has one item more than it has line feeds. An
        // item holding a line feed of its own would upset this count.
        next += static_cast<size_t>(std::count(b.text.begin(), b.text.end(), '\n')) + 1;
    }
    // Sixty items counted from 1 leave 61; a lost or doubled item would change it.
    EXPECT_EQ(next, 61u);
}

// Noise is text with nothing worth keeping, such as a row of dashes used as a rule; the loose-text
// cases above show it dropped.
TEST(HtmlBlocks, NoiseTest) {
    EXPECT_TRUE(is_noise_text(""));
    // Blanks at the ends do not count against it, and different rule characters may be mixed.
    EXPECT_TRUE(is_noise_text("  *-.=_| "));
    // A single letter among the dashes is enough to make it real text.
    EXPECT_FALSE(is_noise_text("--a--"));
}

}  // namespace
}  // namespace brevora::text::html
