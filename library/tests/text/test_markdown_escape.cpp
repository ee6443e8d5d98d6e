// Literal text written as Markdown: escaped where it would read as markup, and read back whole by
// the Markdown modes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/inline_strip.h"
#include "text/markdown_escape.h"

namespace e = brevora::text::md_escape;
namespace c = brevora::text::markdown;

namespace {

std::string escaped(std::string_view literal, e::Where where = {}) {
    std::string out;
    e::append_literal(out, literal, where);
    return out;
}

// Random lines of 1 to 24 tokens between two `frame`s, the same every run: each one, escaped, is
// one paragraph whose stripped text is the line.
void random_lines_read_back(const std::vector<std::string_view>& tokens, int lines, std::string_view frame = "") {
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int n = 0; n < lines; ++n) {
        std::string text(frame);
        const size_t len = 1 + next() % 24;
        for (size_t k = 0; k < len; ++k) text.append(tokens[next() % tokens.size()]);
        text.append(frame);
        const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
        if (b == std::string::npos) continue;
        text = text.substr(b, e - b + 1);
        std::string md = escaped(text, {0, false, false});
        auto blocks = c::parse_blocks_from(md, 0);
        ASSERT_EQ(blocks.size(), 1u) << text << " -> " << md;
        ASSERT_EQ(blocks[0].kind, brevora::text::markdown::MdBlockKind::Paragraph) << text << " -> " << md;
        ASSERT_EQ(c::strip_block_content(blocks[0].text, false), text) << md;
    }
}

}  // namespace

TEST(MdEscape, Table) {
    const std::pair<std::string, std::string> cases[] = {
        // Block starts.
        {"# apt-get install live-build", "\\# apt-get install live-build"},
        {"###### six", "\\###### six"},
        {"####### seven", "####### seven"},
        {"#hashtag", "#hashtag"},
        {"#", "\\#"},
        {"> quoted", "\\> quoted"},
        {"- item", "\\- item"},
        {"+ item", "\\+ item"},
        {"* item", "\\* item"},
        {"--option", "--option"},
        {"---", "\\---"},
        {"- - -", "\\- - -"},
        {"===", "\\==="},
        {"= x", "= x"},
        {"___", "\\_\\_\\_"},
        {"_ _ _", "\\_ _ \\_"},
        {"1999. A year", "1999\\. A year"},
        {"3.14 is pi", "3\\.14 is pi"},
        {"12) twelve", "12\\) twelve"},
        {"123456789. nine digits", "123456789\\. nine digits"},
        {"12345.6 no blank after five digits", "12345.6 no blank after five digits"},
        {"1234567890. ten digits", "1234567890. ten digits"},
        {"  # indented", "  \\# indented"},
        {"a # b - c > d 1. e", "a # b - c > d 1. e"},
        {"1.\tStep one", "1.\tStep one"},
        {"-\tpoint", "-\tpoint"},
        {"```fence", "\\`\\`\\`fence"},
        {"~~~fence", "\\~\\~~fence"},
        // Inline.
        {"a[i] and b[^1]", "a\\[i] and b\\[^1]"},
        {"<tab number> and </x>", "\\<tab number> and \\</x>"},
        {"a < b, a <= b, a <- b, <3 and x<10 or <<", "a < b, a <= b, a <- b, <3 and x<10 or <\\<"},
        {"<=a:b> <1@x> <!-- c --> <?x", "\\<=a:b> \\<1@x> \\<!-- c --> \\<?x"},
        {"<user@example.org>", "\\<user@example.org>"},
        {"f(*args, **kwargs)", "f(\\*args, \\*\\*kwargs)"},
        {"2 * 3 and x*", "2 * 3 and x\\*"},
        {"snake_case and __init__ and _x_", "snake_case and \\_\\_init\\__ and \\_x\\_"},
        {"`ls`", "\\`ls\\`"},
        {"a ~~b~~ ~c", "a \\~~b\\~~ ~c"},
        {"C:\\[dir\\] and C:\\dir", "C:\\\\\\[dir\\\\] and C:\\dir"},
        {"ends with \\", "ends with \\\\"},
        {"&amp; &#38; &#x26; R&D AT&T && &", "\\&amp; \\&#38; \\&#x26; R&D AT&T && \\&"},
        {"a] b", "a] b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escaped(in), out) << in;
    EXPECT_EQ(escaped("a]b", {0, true, true}), "a\\]b");
}

TEST(MdEscape, TableCells) {
    // Inside a cell only inline markup and the bar count: no block starts there.
    const e::Where cell{0, false, false, true};
    const std::pair<std::string, std::string> cases[] = {
        {"**Multiple", "\\*\\*Multiple"},
        {"a *starred* word", "a \\*starred* word"},
        {"5 * 3", "5 * 3"},
        {"a | b", "a \\| b"},
        {"a\\|b", "a\\\\\\|b"},
        {"# hash", "# hash"},
        {"- dash", "- dash"},
        {"1. first", "1. first"},
        {"> note", "> note"},
        {"---", "---"},
        {"snake_case and _x_", "snake_case and \\_x\\_"},
        {"[draft] <b> `tick`", "\\[draft] \\<b> \\`tick\\`"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escaped(in, cell), out) << in;
}

TEST(MdEscape, ReadBackAsTheSameParagraph) {
    // Each text, escaped, is one paragraph block whose stripped text is the text itself.
    const std::string cases[] = {
        "# apt-get install live-build", "1999. A year", "3.14 is pi", "- item", "> quoted", "* star",
        "---", "===", "___", "```fence", "<tab number> and a[i] and b[^1] and [x](y)",
        "f(*args, **kwargs) from __init__", "*a *b* c*", "**bold**", "_x_ and __y__", "`ls -l` and ~~z~~",
        "C:\\[dir\\] and \\\\ and \\", "<user@example.org> <http://x> <!-- c -->", "![alt](p.png)",
        "[x] done", "1. [ ] todo", "a | b | c",
    };
    for (const std::string& text : cases) {
        std::string md = escaped(text);
        auto blocks = c::parse_blocks_from(md, 0);
        ASSERT_EQ(blocks.size(), 1u) << text << " -> " << md;
        EXPECT_EQ(blocks[0].kind, brevora::text::markdown::MdBlockKind::Paragraph) << text << " -> " << md;
        EXPECT_EQ(c::strip_block_content(blocks[0].text, false), text) << md;
    }
}

TEST(MdEscape, AnyTextReadsBackAsItself) {
    // Over the characters that take part in markup.
    const std::string_view alphabet = "#>-+*=_.)019 [](){}<>!`~\\&;a|:@/^\"'";
    std::vector<std::string_view> tokens;
    for (size_t k = 0; k < alphabet.size(); ++k) tokens.push_back(alphabet.substr(k, 1));
    random_lines_read_back(tokens, 20000);
}

TEST(MdEscape, AnyTextWithUnicodeSpacesReadsBackAsItself) {
    // Emphasis delimiters among letters, marks, symbols and spaces a reader may or may not count
    // as white space, within a line (which the Markdown modes trim of such spaces).
    random_lines_read_back({"_", "*", "__", "**", "a", "1", "\u00e9", "\u0301", "\u20ac", "-", ".", " ", "\u00a0",
                            "\u2003", "\u202f", "\u3000", "\u200b", "\u2028", "\u0085", "\v", "\t"},
                           20000, "x");
}

// A "*" or "_" before a space of any width cannot open emphasis and is left as it is; before a
// character only some readers take as white space (VT, U+0085, U+2028) it is escaped. Either way
// the Markdown modes read the text back whole: a delimiter they took as an opener would pair with
// an unescaped "_" inside a later word and lose both.
TEST(MdEscape, DelimitersBesideUnicodeSpaces) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a_\u00a0y_z", "a_\u00a0y_z"},
        {"_\u00a0y_z", "_\u00a0y_z"},
        {"x_\u3000y_z", "x_\u3000y_z"},
        {"__\u2003y__z", "\\__\u2003y__z"},
        {"_\u202fy_z and _\u2009w_v", "_\u202fy_z and _\u2009w_v"},
        {"a*\u00a0y*z", "a*\u00a0y\\*z"},
        {"**\u205fy**z", "\\**\u205fy\\*\\*z"},
        {"a\u00a0_y_\u00a0b", "a\u00a0\\_y_\u00a0b"},
        {"_\u2028y_z_ w", "\\_\u2028y_z_ w"},
        {"*\u0085y_z* w", "\\*\u0085y_z* w"},
        {"_\vy_ w", "\\_\vy_ w"},
        {"\u00e9_\u00a0\u00e9_\u00e9", "\u00e9_\u00a0\u00e9_\u00e9"},
    };
    for (const auto& [text, md] : cases) {
        EXPECT_EQ(escaped(text), md) << text;
        auto blocks = c::parse_blocks_from(md, 0);
        ASSERT_EQ(blocks.size(), 1u) << text << " -> " << md;
        EXPECT_EQ(c::strip_block_content(blocks[0].text, false), text) << md;
    }
}

TEST(MdEscape, PiecesAndLines) {
    // A piece's end is not known to end the line: what may open markup there is escaped.
    std::string out;
    e::append_literal(out, "1999", {});
    e::append_literal(out, ". A year", {});
    EXPECT_EQ(out, "1999\\. A year");
    // A marker before a tab is a typed list item's, also when the tab comes in the next piece.
    out.clear();
    e::append_literal(out, "12.", {});
    e::append_literal(out, "\tStep", {});
    EXPECT_EQ(out, "12.\tStep");
    out.clear();
    e::append_literal(out, "#", {});
    e::append_literal(out, " x", {});
    EXPECT_EQ(out, "\\# x");
    // snake_case across two pieces stays as it is.
    out = "snake";
    e::append_literal(out, "_case", {});
    EXPECT_EQ(out, "snake_case");
    // After a list marker the text starts the block; after emphasis markers it does not.
    out = "- ";
    e::append_literal(out, "# x", {2});
    EXPECT_EQ(out, "- \\# x");
    out = "**";
    e::append_literal(out, "# x", {0});
    EXPECT_EQ(out, "**# x");
    // A line feed starts a line, unless the text is folded onto one line later.
    EXPECT_EQ(escaped("a\n# b\n- c"), "a\n\\# b\n\\- c");
    EXPECT_EQ(escaped("a\n# b", {0, false, false}), "a\n# b");
    std::string cell;
    e::append_cell_text(cell, "x | y <z>");
    EXPECT_EQ(cell, "x \\| y <z>");
}

// Whether a byte stands at a line's start is told from what precedes it in the same text: after
// a letter, a digit, a blank, a tab, a line feed or a no-break space, at every kind of marker.
TEST(MdEscape, LineStartsWithinOneText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a-b - c\n- d\n  * e", "a-b - c\n\\- d\n  \\* e"},
        {"12. f and 1234. g 12345) h", "12\\. f and 1234. g 12345) h"},
        {"\u00a0# h\n\u00a0> q", "\u00a0\\# h\n\u00a0\\> q"},
        {"x\t+ y\n===\n a ===", "x\t+ y\n\\===\n a ==="},
        {"*a* b * c*\n*\td", "\\*a* b * c*\n*\td"},
        {"9.\tx\n 1)y\n-\tz", "9.\tx\n 1\\)y\n-\tz"},
        // Past a line's first mark only what opens inline markup counts, up to the next line.
        {"a. - b\n- c # d\n1. e 2. f", "a. - b\n\\- c # d\n1\\. e 2. f"},
        {"x * y *z\n  > q -- r\n\n=a =\n", "x * y \\*z\n  \\> q -- r\n\n=a =\n"},
        // A line opened by a mark that takes no backslash is past its start at once; one opened by
        // a digit, a blank or a marker is not.
        {"(a) # b\n\"q\" - r\n!x > y.\nz 1. w *v", "(a) # b\n\"q\" - r\n!x > y.\nz 1. w \\*v"},
        {"a\n#\n1. b\n\n\t- c\n<p>\n- d", "a\n\\#\n1\\. b\n\n\t\\- c\n\\<p>\n\\- d"},
    };
    for (const auto& [text, md] : cases) EXPECT_EQ(escaped(text), md) << text;
    // Text folded onto one line, or written after a block's start, or into a cell.
    EXPECT_EQ(escaped("a - b\n- c", {0, false, false}), "a - b\n- c");
    std::string out = "ab";
    e::append_literal(out, "x # - y", {6});
    EXPECT_EQ(out, "abx \\# \\- y");
    out = "- ";
    e::append_literal(out, "x # y\n- z", {2});
    EXPECT_EQ(out, "- x # y\n\\- z");
    EXPECT_EQ(escaped("x - y | z\n- w", {0, true, false, true}), "x - y \\| z\n- w");
}

// Bytes that may take a backslash are found sixteen at a time, and taken 64 at a time, once a line
// is under way: hits at the edges of those blocks and of the text, runs of hits longer than a
// block, and line feeds whose next line opens with a mark that may start a block.
TEST(MdEscape, HitsAcrossBlocks) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"aaaaaaaaaaaaaa<p>x</p>", "aaaaaaaaaaaaaa\\<p>x\\</p>"},
        {"aaaaaaaaaaaaaaa<p>x</p>", "aaaaaaaaaaaaaaa\\<p>x\\</p>"},
        {"aaaaaaaaaaaaaaaa<p>x</p>", "aaaaaaaaaaaaaaaa\\<p>x\\</p>"},
        {"aaaaaaaaaaaaaaaaa<p>x</p>", "aaaaaaaaaaaaaaaaa\\<p>x\\</p>"},
        {"aaaaaaaaaaaaaa&amp;", "aaaaaaaaaaaaaa\\&amp;"},
        {"aaaaaaaaaaaaaaa&#39;s", "aaaaaaaaaaaaaaa\\&#39;s"},
        {"aaaaaaaaaaaaaaaa&#x26;", "aaaaaaaaaaaaaaaa\\&#x26;"},
        {"aaaaaaaaaaaaaaaaa&;", "aaaaaaaaaaaaaaaaa&;"},
        // A "<" or "&" that ends the text may open markup with what follows it.
        {"0123456789abcde<", "0123456789abcde\\<"},
        {"0123456789abcdef<", "0123456789abcdef\\<"},
        {"x <", "x \\<"},
        {"AT&T and &", "AT&T and \\&"},
        {"0123456789abcdef&amp", "0123456789abcdef\\&amp"},
        {"<p>a</p>\n- b\n# c\n<p>d\n1. e\n_f_\n*g* h\n> i\n\n<p>j &lt; k</p>\n",
         "\\<p>a\\</p>\n\\- b\n\\# c\n\\<p>d\n1\\. e\n\\_f_\n\\*g* h\n\\> i\n\n\\<p>j \\&lt; k\\</p>\n"},
        {"<code>x</code>\n+ y\n<code>z</code>\n= w\n===\n|v|\n", "\\<code>x\\</code>\n\\+ y\n\\<code>z\\</code>\n= w\n\\===\n|v|\n"},
        // Lines opened by blanks or digits, under way from their first byte that may take a backslash.
        {"<p>a</p>\n  const x = a.b;\n  -y\n  <b>\n1. c\n  * d\n\n\n<p>e</p>\n  _f_ = 1\n\tg.h()\n",
         "\\<p>a\\</p>\n  const x = a.b;\n  -y\n  \\<b>\n1\\. c\n  \\* d\n\n\n\\<p>e\\</p>\n  \\_f_ = 1\n\tg.h()\n"},
        {"a\n  x.y\n  #z\n  - w\n12) v\n  a=b -c", "a\n  x.y\n  #z\n  \\- w\n12\\) v\n  a=b -c"},
        // Numeric references, whole and cut by the end.
        {"it&#39;s &#39;x&#39;&#3 &#39", "it\\&#39;s \\&#39;x\\&#39;&#3 \\&#39"},
        {"a&#39;", "a\\&#39;"},
        {"a&#39", "a\\&#39"},
        {"&#1234; &#x27; &#3x; &#39x;", "\\&#1234; \\&#x27; &#3x; &#39x;"},
        // "_" runs inside words, across a block's edge and longer than a block, and outside words.
        {"NODE_ENV and __dirname__ and x_\n__proto__ and a___________________b c",
         "NODE_ENV and \\_\\_dirname\\__ and x_\n\\_\\_proto\\__ and a___________________b c"},
        {"aaaaaaaaaaaaaa_bb_cc_dd_ee_ff_gg_hh_ii_jj_kk", "aaaaaaaaaaaaaa_bb_cc_dd_ee_ff_gg_hh_ii_jj_kk"},
        {"aaaaaaaaaaaaaaa__________________b and _z", "aaaaaaaaaaaaaaa__________________b and \\_z"},
        // More hits than a block holds.
        {"<<<<<<<<<<<<<<<<<<<<a", "<<<<<<<<<<<<<<<<<<<\\<a"},
        {"[[[[[[[[[[[[[[[[[[[[", "\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\[\\["},
        {"&#39;&#39;&#39;&#39;&#39;&#39;&#39;&#39; &#39;x", "\\&#39;\\&#39;\\&#39;\\&#39;\\&#39;\\&#39;\\&#39;\\&#39; \\&#39;x"},
        {"a*b and c *d and 1*2 and e*", "a\\*b and c \\*d and 1\\*2 and e\\*"},
        {"C:\\dir\\ and \\[x\\] and \\", "C:\\dir\\ and \\\\\\[x\\\\] and \\\\"},
        {"a~~b~ and |c| and ]d", "a\\~~b~ and |c| and ]d"},
    };
    for (const auto& [text, md] : cases) EXPECT_EQ(escaped(text), md) << text;
    EXPECT_EQ(escaped("x]|]|]|]|]|]|]|]|]|]|]|]|", {0, true, true}), "x\\]|\\]|\\]|\\]|\\]|\\]|\\]|\\]|\\]|\\]|\\]|\\]|");
    EXPECT_EQ(escaped("x]|]|]|]|]|]|]|]|]|]|]|]|\n- a", {0, true, false, true}), "x]\\|]\\|]\\|]\\|]\\|]\\|]\\|]\\|]\\|]\\|]\\|]\\|\n- a");
    // Texts longer than what the writer keeps in hand between appends: long runs, dense escapes.
    std::string text, md;
    for (int k = 0; k < 100; ++k) {
        text += std::string(k % 40, 'a') + "<b>&#39;";
        md += std::string(k % 40, 'a') + "\\<b>\\&#39;";
    }
    EXPECT_EQ(escaped(text), md);
    EXPECT_EQ(escaped(std::string(3000, 'a') + "<p>"), std::string(3000, 'a') + "\\<p>");
    for (size_t n : {62, 63, 64, 65}) {
        const std::string run(n, 'a');
        EXPECT_EQ(escaped(run + "<p>&#39;\n  x.y_z\n- w"), run + "\\<p>\\&#39;\n  x.y_z\n\\- w") << n;
        EXPECT_EQ(escaped(run + "<"), run + "\\<") << n;
    }
    std::string brackets;
    for (int k = 0; k < 1500; ++k) brackets += "\\[";
    EXPECT_EQ(escaped(std::string(1500, '[')), brackets);
}

TEST(MdEscape, Destinations) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://example.org/a", "https://example.org/a"},
        {"https://fr.wikipedia.org/wiki/Thalie_(Muse)", "https://fr.wikipedia.org/wiki/Thalie_\\(Muse\\)"},
        {"file:///tmp/a b (1).txt", "<file:///tmp/a b (1).txt>"},
        {"a b<c>", "<a b\\<c\\>>"},
        {"<x>", "\\<x>"},
        {"C:\\dir\\", "C:\\dir\\\\"},
        {"a\\(b", "a\\\\\\(b"},
        {"a\nb", "a%0Ab"},
    };
    for (const auto& [url, dest] : cases) {
        EXPECT_EQ(e::destination(url), dest) << url;
        // The Markdown modes read the link as one, its text kept and the destination dropped.
        std::string md = "see ";
        e::append_link(md, "the page", url);
        md += " (end)";
        EXPECT_EQ(c::strip_inline(md), "see the page (end)") << md;
    }
}
