#include <gtest/gtest.h>

#include "text/blocks/html/to_markdown.h"
#include "codecs/unicode.h"

namespace brevora::html {

using text::html::html_to_markdown_str;
namespace {

TEST(HtmlMarkdown, Rendering) {
    struct Case {
        const char* name;
        const char* html;
        const char* markdown;
    };
    const std::vector<Case> cases = {
        {"heading and paragraph", "<h2>Title</h2><p>Body</p>", "## Title\n\nBody"},
        {"ordered list", "<ol><li>a</li><li>b</li></ol>", "1. a\n2. b"},
        {"unordered list", "<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
        {"numbers count lines, not items", "<ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>", "1. a\n2. b\n3. c"},
        {"an item and a heading stay one line", "<h3>Search\n paths</h3><ol><li>a<br>b\nc</li><li><p>d</p><p>e</p></li></ol>",
         "### Search paths\n\n1. a b c\n2. d e"},
        {"two-row table", "<table><tr><td>A</td><td>B</td></tr><tr><td>1</td><td>2</td></tr></table>",
         "| A | B |\n| --- | --- |\n| 1 | 2 |"},
        {"one-row table has no separator", "<table><tr><td>A</td><td>B</td></tr></table>", "| A | B |"},
        {"short rows padded", "<table><tr><td>A</td><td>B</td></tr><tr><td>1</td></tr></table>",
         "| A | B |\n| --- | --- |\n| 1 |  |"},
        {"nested table splits into more cells",
         "<table><tr><td>c<table><tr><td>x</td><td>y</td></tr></table></td><td>d</td></tr></table>", "| c x | y | d |"},
        // A table of one cell lays the page out: what it holds is read as the page's own blocks.
        {"layout cell around a data table",
         "<table><tr><td>c<table><tr><td>x</td><td>y</td></tr></table></td></tr></table>", "c\n\n| x | y |"},
        {"pre fenced", "<pre>  x\n  y</pre>", "```\nx\n  y\n```"},
        {"empty blocks leave one blank line", "<p>a</p><p> </p><div></div><p></p><p>b</p>", "a\n\nb"},
        {"comments and scripts vanish", "<!-- c --><script>x</script><p>a</p>", "a"},
        {"comments and raw-text contents all through", "<p>a<!--1-->b<script>s<p>x</script>c</p><!--2--><style>p{}</style><p>d<template>t</template></p>",
         "abc\n\nd"},
        {"divs in a blockquote keep their lines", "<blockquote><div>first</div><div>second</div></blockquote>",
         "first\nsecond"},
        {"dt entries in dd keep their lines", "<dl><dd><dl><dt>20.1.1. Names</dt><dt>20.1.2. Files</dt></dl></dd></dl>",
         "20\\.1.1. Names\n20\\.1.2. Files"},
        {"heading in dd", "<dd><h3>Options</h3>Set them.</dd>", "Options\nSet them."},
        {"inline elements join", "<p><b>Ex</b>ample <i>t</i>ext</p>", "Example text"},
        {"empty", "", ""},
        // Literal text stays text: what references give, and lines that start like Markdown blocks.
        {"references give text", "<p>Type &lt;b&gt; to bold, &amp;lt; too.</p>", "Type \\<b> to bold, \\&lt; too."},
        {"references in an item", "<ul><li><code>&lt;em&gt;x_y&lt;/em&gt;</code></li></ul>", "- \\<em>x_y\\</em>"},
        {"line starts in a paragraph", "<p>- Brainstorm!\n1. Draft\n# apt-get install live-build</p>",
         "\\- Brainstorm!\n1\\. Draft\n\\# apt-get install live-build"},
        {"an item that starts like a marker", "<ol><li>1. one</li><li>- two</li></ol>", "1. 1\\. one\n2. \\- two"},
        {"style in a heading", "<h2><style>p{color:red}</style>Title</h2>", "## Title"},
        // A heading's text is escaped like a paragraph's, blocks aside: nothing starts one there.
        {"headings escaped", "<h2>Using &lt;b&gt;</h2>", "## Using \\<b>"},
        {"inline markup in a heading", "<h3>Use *stars*, [links] and `code`</h3>", "### Use \\*stars\\*, \\[links] and \\`code\\`"},
        {"block starts in a heading stay", "<h2># 1. - x</h2>", "## # 1. - x"},
        {"closing marks in a heading", "<h2>C # and C#</h2><h1>#</h1><h2>Notes ##</h2>", "## C # and C#\n\n# \\#\n\n## Notes \\##"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html_to_markdown_str(c.html), c.markdown) << c.name;
        // Handed over, the page is rendered the same from its own buffer.
        EXPECT_EQ(text::html::owned_html_to_markdown(c.html), c.markdown) << c.name;
    }
}

TEST(HtmlMarkdown, LongListsKeepTheirItemsAndNumbers) {
    const std::string item(700, 'x');
    std::string html = "<ol>";
    for (int i = 0; i < 4; ++i) html += "<li>" + item + "</li>";
    // Cut into pieces of whole items, numbered on from piece to piece.
    EXPECT_EQ(html_to_markdown_str(html + "</ol>"), "1. " + item + "\n\n2. " + item + "\n\n3. " + item + "\n\n4. " + item);
    std::string sentences;
    for (int i = 0; i < 40; ++i) sentences += "One sentence of the item, long enough. ";  // 1560 bytes
    const std::string md = html_to_markdown_str("<ul><li>" + sentences + "</li><li>b</li></ul>");
    EXPECT_EQ(md, "- " + std::string(brevora::unicode::trim(sentences)) + "\n\n- b");
}

// Runs of line feeds left by the blocks' own text (a code block keeps its lines) become one blank
// line wherever they stand, a carriage return parting two runs.
TEST(HtmlMarkdown, LineFeedRunsBecomeOneBlankLine) {
    using text::html::HtmlBlock;
    using text::html::HtmlBlockKind;
    struct Case {
        const char* code;
        const char* markdown;
    };
    const std::vector<Case> cases = {
        {"a\n\n\nb", "```\na\n\nb\n```\n\nend"},
        {"a\n\n\n\n\nb\nc\n\n\n\nd", "```\na\n\nb\nc\n\nd\n```\n\nend"},
        {"a\n\nb", "```\na\n\nb\n```\n\nend"},
        {"x\r\n\n\n\ny", "```\nx\r\n\ny\n```\n\nend"},
        {"\n\n\n\nz", "```\n\nz\n```\n\nend"},
    };
    for (const auto& c : cases) {
        const std::vector<HtmlBlock> blocks = {HtmlBlock{c.code, false, HtmlBlockKind::Code, 0},
                                               HtmlBlock{"end", false, HtmlBlockKind::Paragraph, 0}};
        EXPECT_EQ(text::html::blocks_to_markdown(blocks), c.markdown) << c.code;
    }
}

}  // namespace
}  // namespace brevora::html
