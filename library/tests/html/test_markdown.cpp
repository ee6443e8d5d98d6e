/*
 * Checks the Markdown written for small HTML snippets, one block type or edge case per row, by
 * comparing the whole output string.
 */
#include <gtest/gtest.h>

#include "formats/html/to_markdown.h"

namespace brevora::html {
namespace {

TEST(HtmlMarkdown, Rendering) {
    struct Case {
        const char* name;
        const char* html;
        const char* markdown;
    };
    // List numbers follow output lines, so the br in the first item pushes "c" to 3. A separator
    // row appears only when a second table row exists. In pre, the first line loses its indent and
    // later lines keep theirs. A nested table's first cell joins the text before it, and its other
    // cells become cells of the outer row.
    const std::vector<Case> cases = {
        {"heading and paragraph", "<h2>Title</h2><p>Body</p>", "## Title\n\nBody"},
        {"ordered list", "<ol><li>a</li><li>b</li></ol>", "1. a\n2. b"},
        {"unordered list", "<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
        {"numbers count lines, not items", "<ol><li>a<br>b</li><li>c</li></ol>", "1. a\n2. b\n3. c"},
        {"two-row table", "<table><tr><td>A</td><td>B</td></tr><tr><td>1</td><td>2</td></tr></table>",
         "| A | B |\n| --- | --- |\n| 1 | 2 |"},
        {"one-row table has no separator", "<table><tr><td>A</td><td>B</td></tr></table>", "| A | B |"},
        {"short rows padded", "<table><tr><td>A</td><td>B</td></tr><tr><td>1</td></tr></table>",
         "| A | B |\n| --- | --- |\n| 1 |  |"},
        {"nested table splits into more cells",
         "<table><tr><td>c<table><tr><td>x</td><td>y</td></tr></table></td></tr></table>", "| c x | y |"},
        {"pre fenced", "<pre>  x\n  y</pre>", "```\nx\n  y\n```"},
        {"empty blocks leave one blank line", "<p>a</p><p> </p><div></div><p></p><p>b</p>", "a\n\nb"},
        {"comments and scripts vanish", "<!-- c --><script>x</script><p>a</p>", "a"},
        {"empty", "", ""},
    };
    // Exact equality also means that no blank line or newline may trail the last block.
    for (const auto& c : cases) EXPECT_EQ(html_to_markdown_str(c.html), c.markdown) << c.name;
}

}  // namespace
}  // namespace brevora::html
