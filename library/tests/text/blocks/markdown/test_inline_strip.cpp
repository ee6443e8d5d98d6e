// Inline Markdown removed from prose and list text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/work_meter.h"
#include "text/blocks/markdown/inline_strip.h"

namespace c = brevora::text::markdown;

// Steps, bytes searched and bytes matched over, per byte of input: a linear stripper reads each
// byte a few times at most, a quadratic one once per opener before it.
constexpr uint64_t LINEAR_STEPS_PER_BYTE = 16;

TEST(MdStripInline, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"**bold** and *it* and ***both***", "bold and it and both"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"**not closed", "**not closed"},
        {"*a", "*a"},
        {"a*", "a*"},
        {"****", "****"},
        {"**a *b* c**", "a b c"},
        {"snake_case_name", "snake_case_name"},
        {"_italic_ text", "italic text"},
        {"__init__", "init"},
        {"a__b__ c", "a__b__ c"},
        {"__bold__ x", "bold x"},
        {"_ x_", "_ x_"},
        {"Use `x = 1` here", "Use x = 1 here"},
        {"`open", "open"},
        {"a `  spaced  ` b", "a spaced b"},
        {"`**raw**`", "**raw**"},
        {"[link](dest.html) and [ref][1] and [^1]", "link and ref and "},
        {"[a [nested] b](u)", "a nested b"},
        {"end [", "end "},
        {"![A cat](cat.png)", "[Image: A cat]"},
        {"![](x.png)", "[Image]"},
        {"![  ](x.png) after", "[Image] after"},
        {"wow!", "wow!"},
        {"<a:b/c>", "a:b/c"},
        {"<me@example.com>", "me@example.com"},
        {"a <b>bold</b> word", "a bold word"},
        {"a < b", "a < b"},
        {"<3", "<3"},
        {"x <", "x <"},
        {"<div class=x", "<div class=x"},
        {"<IMG SRC=x ALT='Logo'>", "[Image: Logo]"},
        {"<img src=x alt=\" A cat \">", "[Image: A cat]"},
        {"<img title=\"T\" src=x>", "[Image: T]"},
        {"<img alt=\"open src=x>", "[Image]"},
        {"<img src=x>", "[Image]"},
        {"<img/>", "[Image]"},
        {"<image src=x>", ""},
        {"<br/>", ""},
        {"\\*literal\\*", "*literal*"},
        {"\\q", "\\q"},
        {"trailing \\", "trailing \\"},
        {"~~gone~~ text", "gone text"},
        {"~x~", "~x~"},
        {"a ~~", "a "},
        {"~~x", "x"},
        {"~~xy", "xy"},
        {"~~open text", "open text"},
        // Unclosed "~~": all but the last character is stripped on its own, so "**b*" loses one pair.
        {"~~**b**", "*b*"},
        // Bold labels, as key lines write them; underscores inside words stay.
        {"**field_0:** alpha beta", "field_0: alpha beta"},
        {"**_a:** b", "_a: b"},
        {"**a_:** b", "a_: b"},
        {"**a** _b_", "a b"},
        {"**a**_b", "a_b"},
        {"**a_b**c", "a_bc"},
        {"**a__b:** c__d e", "a__b: c__d e"},
        {"**a:** b*", "a: b*"},
        {"**a** ** b", "a ** b"},
        {"**caf\xC3\xA9_x:** y_\xC3\xA9", "caf\xC3\xA9_x: y_\xC3\xA9"},
        // After the label the line reads on as any other: escapes, code, then syntax that nests.
        {"**k:** \\<p>a\\</p> \\&amp; x\\", "k: <p>a</p> &amp; x\\"},
        {"**k:** `c` \\[x] [l](u) \\*", "k: c [x] l *"},
        {"**a** **b** c", "a b c"},
        {"**a:** \\_b\\_ _c_ ~~s~~ <i>t</i>", "a: _b_ c s t"},
        {"**a:**_b_", "a:b"},
        {"**a:** \\*x* ![i](s) *", "a: *x* [Image: i] *"},
        // Code spans, escapes, a bare "!" and underscores inside words, then syntax that nests.
        {"`a` and **b**", "a and b"},
        {"x_y `z` [l](u)", "x_y z l"},
        {"\\_x_ *y*", "_x_ y"},
        {"wow! ![a](b)", "wow! [Image: a]"},
        {"`a` b_ c", "a b_ c"},
        {"a_\xC3\xA9 `c`", "a_\xC3\xA9 c"},
        {"`unclosed **x**", "unclosed **x**"},
        {"\\`a` b", "`ab"},
        {"`a` <b>c</b> d", "a c d"},
        {"1_2_3 `x`_y", "1_2_3 x_y"},
        {"&amp; stays", "&amp; stays"},
        {"caf\xC3\xA9_au_lait", "caf\xC3\xA9_au_lait"},
        {"\xC3\xA9*\xC3\xA9*", "\xC3\xA9\xC3\xA9"},
        {"~~\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::strip_inline(in), out) << in;
}

TEST(MdStripInline, NoEmphasisOpensBeforeWhiteSpace) {
    // White space of any kind after "*" or "_" keeps it from opening, so a later "_" inside a word
    // or "*" does not close it; a delimiter before anything else opens as before.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"_\u00a0y_z", "_\u00a0y_z"},
        {"a_\u00a0y_z", "a_\u00a0y_z"},
        {"*\u3000y*z", "*\u3000y*z"},
        {"_\u2003y__z", "_\u2003y__z"},
        {"x *\u202f y* z", "x *\u202f y* z"},
        {"_\u2028y_z_ w", "_\u2028y_z_ w"},
        {"*\vy* w", "*\vy* w"},
        {"_\u00a0x_ *\u2009y*", "_\u00a0x_ *\u2009y*"},
        {"*\u00e9* _\u00e9_ and *\u200by*", "\u00e9 \u00e9 and \u200by"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::strip_inline(in), out) << in;
}

TEST(MdStripInline, UnclosedConstructsKeepTheirText) {
    // A link, image, label or footnote that never closes is read as text: the words all stay.
    const std::pair<std::string, std::string> cases[] = {
        {"See [the docs](http://example.com and then read the rest of this paragraph. It has two sentences.",
         "See [the docs](http://example.com and then read the rest of this paragraph. It has two sentences."},
        {"hello [a]( world", "hello [a]( world"},
        {"[unclosed link", "[unclosed link"},
        {"[x](unclosed dest", "[x](unclosed dest"},
        {"[x](", "[x]("},
        {"[ref][unclosed label", "[ref][unclosed label"},
        {"[^note", "[^note"},
        {"![alt only", "![alt only"},
        {"![cat](cat.png", "![cat](cat.png"},
        {"![cat](", "![cat]("},
        // Syntax inside the unclosed construct is still stripped.
        {"[**bold** text](broken", "[bold text](broken"},
        {"a [b [c](d) e", "a [b c e"},
        {"[outer [inner](x) tail](broken", "[outer inner tail](broken"},
        // Closed constructs before and after an unclosed one strip as usual.
        {"[a](x) then [b", "a then [b"},
        {"[b then [a](x)", "[b then a"},
        {"![i](p.png) and ![j](q", "[Image: i] and ![j](q"},
        {"[a](b) [c](", "a [c]("},
        {"[x] and [y][z]", "x and y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::strip_inline(in), out) << in;
}

TEST(MdStripInline, EscapedCharactersNeitherOpenNorClose) {
    // A backslash-escaped character is text: it closes no emphasis, link text or destination.
    const std::pair<std::string, std::string> cases[] = {
        {"*a\\*b*", "a*b"},
        {"**foo\\***", "foo*"},
        {"[a\\]b](u) c", "a]b c"},
        {"a\\[i\\] and \\[^1\\]", "a[i] and [^1]"},
        {"~~a\\~~b~~", "a~~b"},
        {"![a\\]b](p.png)", "[Image: a\\]b]"},
        // Destinations: balanced or escaped parentheses, or between "<" and ">".
        {"[x](https://w/Thalie_(Muse)) y", "x y"},
        {"[x](https://w/Thalie_\\(Muse\\)) y", "x y"},
        {"[x](<a b (c>) y", "x y"},
        {"[x](<a\\>b>) y", "x y"},
        // An unbalanced "(" in the destination: up to the first ")" as before.
        {"[x](a(b) y", "x y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::strip_inline(in), out) << in;
}

// Brackets and parentheses are paired from one to the next, sixteen bytes at a time: nested,
// escaped, unbalanced and stray ones give the same text wherever the line puts them.
TEST(MdStripInline, PairsFoundAtEveryOffset) {
    const std::string line = R"([a [b] c](u(v)w) \[x\] [d](e(f) g ((h) [i](j) ]k[ (l))";
    const std::string text = "a b c [x] d g ((h) i ]k[ (l)";
    for (size_t n = 1; n <= 40; ++n) {
        const std::string lead = std::string(n, 'w') + " ";
        EXPECT_EQ(c::strip_inline(lead + line), lead + text) << n;
    }
}

// The search for syntax reads sixteen bytes at a time and the last few bytes of a line in one
// load that may reach back over bytes already read: one or two escapes, at every offset of lines
// of every length around those sixteen bytes, are each found once and where they are.
TEST(MdStripInline, SyntaxFoundAtEveryOffsetAndLength) {
    for (size_t n = 2; n <= 50; ++n) {
        for (size_t at = 0; at + 2 <= n; ++at) {
            std::string line(n, 'a');
            line[at] = '\\';
            line[at + 1] = '*';
            std::string text = line;
            text.erase(at, 1);
            EXPECT_EQ(c::strip_inline(line), text) << n << " " << at;
            for (size_t second = at + 2; second + 2 <= n; ++second) {
                std::string two = line;
                two[second] = '\\';
                two[second + 1] = '_';
                std::string both = two;
                both.erase(second, 1);
                both.erase(at, 1);
                EXPECT_EQ(c::strip_inline(two), both) << n << " " << at << " " << second;
            }
        }
    }
}

TEST(MdStripInline, MillionOpenBracketsComeBack) {
    // Every "[" but the last (at the end of the text, where a "[" is dropped) comes back, in linear time.
    const std::string brackets(1000000, '[');
    const uint64_t before = brevora::work_meter::steps();
    EXPECT_EQ(c::strip_inline(brackets), std::string(brackets.size() - 1, '['));
    EXPECT_EQ(c::strip_inline(brackets + "x"), brackets + "x");
    EXPECT_EQ(c::strip_inline(brackets + "](u"), brackets + "](u");
    const uint64_t steps = brevora::work_meter::steps() - before;
    EXPECT_LE(steps, LINEAR_STEPS_PER_BYTE * 3 * (brackets.size() + 3)) << "quadratic behaviour on unclosed brackets";
}

TEST(MdStripBlockContent, ListsAndQuotes) {
    EXPECT_EQ(c::strip_block_content("- a\n  - b\n\t* c", true), "a\n  b\n    c");
    EXPECT_EQ(c::strip_block_content("> quoted\n> more", false), "quoted\nmore");
    EXPECT_EQ(c::strip_block_content("> > deep **x**", false), "deep x");
    EXPECT_EQ(c::strip_block_content("- [^1]", true), "");
    EXPECT_EQ(c::strip_block_content("- a\n\n- b", true), "a\nb");
    EXPECT_EQ(c::strip_block_content("1. one\n   2) two", true), "one\n   two");
    // Indentation shown by at most 24 spaces.
    EXPECT_EQ(c::strip_block_content(std::string(40, ' ') + "- deep", true), std::string(24, ' ') + "deep");
    EXPECT_EQ(c::strip_block_content("\t\t\t\t\t\t\t- deep", true), std::string(24, ' ') + "deep");
    // A paragraph keeps list-looking markers; its lines lose their indentation.
    EXPECT_EQ(c::strip_block_content("  - not a list", false), "- not a list");
}

TEST(MdStripInline, DeepNestingIsLinearAndSafe) {
    // Nesting depth is up to the input: brackets, emphasis and strikethrough, 200k levels deep.
    const size_t depth = 200000;
    std::string brackets = std::string(depth, '[') + "x" + std::string(depth, ']');
    std::string unclosed = std::string(depth, '[') + "x";
    std::string mixed;
    for (size_t i = 0; i < depth / 4; ++i) mixed += "[~~**_w";
    std::string stars = std::string(depth, '*');
    std::string unders = std::string(depth, '_');
    std::string tags;
    for (size_t i = 0; i < depth / 2; ++i) tags += "<a";

    const uint64_t before = brevora::work_meter::steps();
    EXPECT_EQ(c::strip_inline(brackets), "x");
    EXPECT_EQ(c::strip_inline(unclosed), unclosed);
    // No "]" anywhere: every "[" is unclosed text, and the words between them all stay.
    const std::string mixed_out = c::strip_inline(mixed);
    EXPECT_EQ(std::count(mixed_out.begin(), mixed_out.end(), 'w'), static_cast<std::ptrdiff_t>(depth / 4));
    EXPECT_TRUE(mixed_out.starts_with("[")) << mixed_out.substr(0, 20);
    c::strip_inline(stars);
    c::strip_inline(unders);
    EXPECT_EQ(c::strip_inline(tags), tags);
    const uint64_t steps = brevora::work_meter::steps() - before;
    const size_t bytes = brackets.size() + unclosed.size() + mixed.size() + stars.size() + unders.size() + tags.size();
    EXPECT_LE(steps, LINEAR_STEPS_PER_BYTE * bytes) << "quadratic behaviour on nested input";
}
