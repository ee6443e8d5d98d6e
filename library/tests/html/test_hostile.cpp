/*
 * Feeds the HTML reader large, unclosed and deeply nested pages and checks that it copes with
 * them. Each page goes through chunking and then through Markdown with pictures, so both routes
 * meet the same input. A separate test looks at the parsed blocks themselves, to pin how nested
 * tables are flattened on either side of the depth cap.
 */
#include <gtest/gtest.h>

#include "text/blocks/html/html_blocks.h"
#include "formats/format.h"
#include "formats/html/html.h"
#include "text/blocks/html/to_markdown.h"
#include "images_call.h"

namespace brevora::html {
namespace {

// The full size is reserved first, so long pages are built without the string growing again and
// again.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out.append(s);
    return out;
}

// Pages built to hit depth, unterminated constructs and rescanning; each must return promptly.
TEST(HtmlHostile, PagesReturn) {
    struct Case {
        const char* name;
        std::string html;
    };
    const std::vector<Case> cases = {
        {"100000 nested tables", repeat("<table><tr><td>x", 100000) + repeat("</td></tr></table>", 100000)},
        {"20000 nested unclosed tables", repeat("<table><tr><td>x", 20000)},
        {"unclosed p and li", repeat("<p>para <b>b</b> <ul><li>a<li>b<li>c\n", 20000)},
        {"deeply nested inline elements in a p", "<p>" + repeat("<span>", 100000) + "x" + repeat("</i>", 1000)},
        {"unterminated comment", "<p>a</p><!--" + repeat("<p>x</p>", 10000)},
        {"unterminated script", "<p>a</p><script>" + repeat("<p>x</p>", 10000)},
        {"many scripts inside paragraphs", repeat("<p>a<script>if (x<y) '</p>'</script>b", 50000)},
        {"script start tags without a '>'", repeat("< script <style <template ", 50000)},
        {"unterminated style in a heading", "<h2><style>" + repeat("<h2>x</h2>", 20000)},
        {"unterminated cdata with blocks inside", "<p>z<![CDATA[<div>" + repeat("<p>a<li>b", 20000)},
        {"processing instructions without end", repeat("<?x > <p>y", 20000)},
        {"angle brackets without >", repeat("a <b <c ", 50000)},
        {"unterminated img tags", repeat("<img \"", 50000) + ">"},
        {"nested lists", repeat("<ul><li>x", 50000)},
        {"entities without semicolons", repeat("&amp &#x41 &", 50000)},
        // Every tag's '>' inside quotes: each '<' would read to the end of the page.
        {"quoted '>' in every tag", "<p>" + repeat("<a b=\">\" ", 50000)},
        {"tags inside quoted values", "<p>" + repeat("<a b=\"<c>\"", 50000)},
        {"quotes never closed", repeat("<a b='x> <c d=\"y> ", 50000)},
        {"one '>' after many quoted attributes", "<p>" + repeat("<a x='1' y=\"2\" ", 50000) + ">"},
        {"empty comments", repeat("<!--><!--->x", 50000) + "<!--"},
        {"unclosed cells in one table", "<table>" + repeat("<tr><th>h<td>a<td>b", 50000)},
        {"text between list items", "<ol>" + repeat("x<li>a", 50000)},
        {"unclosed head of meta tags", "<head>" + repeat("<meta name=a><title>t</title>", 50000) + "x"},
    };
    for (const auto& c : cases) {
        // Nothing here measures time: a scan that became quadratic shows up as a run that takes
        // far longer, and runaway recursion as a crash. Only chunking has its status checked; for
        // Markdown, coming back is the whole test.
        auto r = chunk_from_bytes(c.html, modes::parse("default", 3, 1, 3, 15));
        EXPECT_TRUE(r.ok()) << c.name;
        auto md = markdown_with_images(c.html);
        (void)md;
    }
}

TEST(HtmlHostile, DeepTablesFallBackToPlainText) {
    // Two rows per table: within the cap a nested table's rows are joined by " / "; past it the
    // nested tables stay plain text in their cell, on the cell's one line.
    auto nested = [](size_t depth) {
        // Each level opens a first row holding L and the next table, then closes it and adds a
        // second row holding R. With depth 2 the outer table has the rows "L plus inner table" and
        // "R", and the inner table the rows "L" and "R".
        return repeat("<table><tr><td>L", depth) + repeat("</td></tr><tr><td>R</td></tr></table>", depth);
    };
    auto shallow = text::html::parse_html_blocks(nested(4));
    ASSERT_EQ(shallow.size(), 1u);
    // Built from the inside out: the innermost table gives "L / R", the next "L L / R / R", the
    // third "L L L / R / R / R". The outer table puts its own L before that and its R on a new
    // line.
    EXPECT_EQ(shallow[0].text, "L L L L / R / R / R\nR");  // the outer table's own two rows
    auto deep = text::html::parse_html_blocks(nested(40));
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].kind, text::html::HtmlBlockKind::Table);
    // Only fragments are compared, so the exact cap is not fixed by this test. " / R" shows that
    // the levels within the cap are still joined as rows.
    EXPECT_NE(deep[0].text.find(" / R"), std::string::npos);
    EXPECT_NE(deep[0].text.find("L L"), std::string::npos);
}

}  // namespace
}  // namespace brevora::html
