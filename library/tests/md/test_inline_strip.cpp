// Inline Markdown removed from prose and list text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "formats/md/inline_strip.h"

namespace c = brevora::md::common;

// Pins down how inline Markdown is reduced to plain text, first for single strings and then for
// whole blocks, where line markers and indentation are handled as well. The flag of
// strip_block_content selects list treatment: true removes list markers and keeps indentation,
// false treats the lines as prose or quotes. The last test repeats the single-string call on
// extremely deep nesting under a time limit.
TEST(MdStripInline, Table) {
    // Unclosed openers do not all behave alike: "*", "**" and a backtick stay as text, while "["
    // and "~~" are dropped. Code content is kept raw, so "`**raw**`" loses only its backticks.
    // Underscores inside a word stay, which protects snake_case_name, but "__init__" standing
    // alone is read as bold.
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
        {"[unclosed link", "unclosed link"},
        {"[x](unclosed dest", "x"},
        {"end [", "end "},
        {"[^note", ""},
        {"![A cat](cat.png)", "[Image: A cat]"},
        {"![](x.png)", "[Image]"},
        {"![  ](x.png) after", "[Image] after"},
        {"![alt only", "[Image: alt only]"},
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
        {"&amp; stays", "&amp; stays"},
        {"caf\xC3\xA9_au_lait", "caf\xC3\xA9_au_lait"},
        {"\xC3\xA9*\xC3\xA9*", "\xC3\xA9\xC3\xA9"},
        {"~~\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::strip_inline(in), out) << in;
}

TEST(MdStripBlockContent, ListsAndQuotes) {
    // A tab counts as four columns, so the third item keeps four spaces in front of "c".
    EXPECT_EQ(c::strip_block_content("- a\n  - b\n\t* c", true), "a\n  b\n    c");
    EXPECT_EQ(c::strip_block_content("> quoted\n> more", false), "quoted\nmore");
    // Both quote levels go first, then the bold markers inside the line.
    EXPECT_EQ(c::strip_block_content("> > deep **x**", false), "deep x");
    // The footnote reference strips to nothing, and an item left empty adds no line.
    EXPECT_EQ(c::strip_block_content("- [^1]", true), "");
    // The blank line between the items is dropped, leaving a single line break.
    EXPECT_EQ(c::strip_block_content("- a\n\n- b", true), "a\nb");
    // Numbers followed by "." or ")" both count as list markers, and the three spaces of
    // indentation survive.
    EXPECT_EQ(c::strip_block_content("1. one\n   2) two", true), "one\n   two");
    // Indentation shown by at most 24 spaces.
    EXPECT_EQ(c::strip_block_content(std::string(40, ' ') + "- deep", true), std::string(24, ' ') + "deep");
    // Seven tabs make 28 columns, which the limit cuts to 24.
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
    // Fifty thousand rounds of four different openers, with nothing ever closed.
    for (size_t i = 0; i < depth / 4; ++i) mixed += "[~~**_";
    std::string stars = std::string(depth, '*');
    std::string unders = std::string(depth, '_');
    std::string tags;
    // A hundred thousand tag openings without a single ">", where a fresh search for the end from
    // each "<" would take quadratic time.
    for (size_t i = 0; i < depth / 2; ++i) tags += "<a";

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c::strip_inline(brackets), "x");
    EXPECT_EQ(c::strip_inline(unclosed), "x");
    // Only the brackets are checked, since an unclosed "[" is always dropped while other openers
    // may stay as text.
    EXPECT_EQ(c::strip_inline(mixed).find('['), std::string::npos);
    // The results for the two runs of markers are not compared; these calls only have to return
    // within the shared time limit.
    c::strip_inline(stars);
    c::strip_inline(unders);
    // No tag is ever closed, so every "<" is plain text and the input comes back unchanged.
    EXPECT_EQ(c::strip_inline(tags), tags);
    auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One limit covers all six calls. It is generous for linear work, while 200000 squared is 40
    // billion steps and would overrun it.
    EXPECT_LT(secs, 5.0) << "quadratic behaviour on nested input";
}
