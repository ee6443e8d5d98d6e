// Line predicates of the Markdown block parser.
#include <gtest/gtest.h>

#include <string>

#include "text/blocks/markdown/line_rules.h"

namespace c = brevora::text::markdown;

// The predicates are checked apart from each other, and a line may satisfy more than one: "---" is
// a rule and would also pass as an underline, while "- - -" is a list item but no rule. A caller's
// order of asking therefore matters.
TEST(MdLineRules, Predicates) {
    struct Case {
        // Every predicate in the table must keep exactly this signature, or it can't be stored
        // here; the string converts to a view at the call.
        bool (*pred)(std::string_view);
        // A function pointer prints nothing useful, so this label tells which predicate failed.
        const char* name;
        std::string line;
        bool expected;
    };
    // The near misses mark the limits. A numbered item takes up to four digits, so "2023.06.01"
    // passes and "12345. x" does not, and "1." fails for want of anything after it. A heading
    // needs a space after one to six marks; a tab won't do. A row of nothing but in-page links is
    // navigation and no table row, yet one plain cell makes it a row again. In a delimiter row
    // each cell needs a dash, so a blank cell or ":::" spoils it.
    const Case cases[] = {
        {c::is_atx_heading, "atx", "# A", true},
        {c::is_atx_heading, "atx", "###### A", true},
        {c::is_atx_heading, "atx", "####### A", false},
        {c::is_atx_heading, "atx", "#", false},
        {c::is_atx_heading, "atx", "#tag", false},
        {c::is_atx_heading, "atx", "#\tA", false},
        {c::is_horizontal_rule, "hr", "---", true},
        {c::is_horizontal_rule, "hr", "  ***  ", true},
        {c::is_horizontal_rule, "hr", "___", true},
        {c::is_horizontal_rule, "hr", "--", false},
        {c::is_horizontal_rule, "hr", "- - -", false},
        {c::is_horizontal_rule, "hr", "-*-", false},
        {c::is_setext_underline, "setext", "===", true},
        {c::is_setext_underline, "setext", " ------ ", true},
        {c::is_setext_underline, "setext", "==", false},
        {c::is_setext_underline, "setext", "=-=", false},
        {c::is_list_item_line, "list", "- a", true},
        {c::is_list_item_line, "list", "* a", true},
        {c::is_list_item_line, "list", "+ a", true},
        {c::is_list_item_line, "list", "[x] done", true},
        {c::is_list_item_line, "list", "[ ] todo", true},
        {c::is_list_item_line, "list", "1) c", true},
        {c::is_list_item_line, "list", "1.5 million", true},
        {c::is_list_item_line, "list", "2023.06.01", true},
        {c::is_list_item_line, "list", "1.", false},
        {c::is_list_item_line, "list", "12345. x", false},
        {c::is_list_item_line, "list", "- - -", true},
        {c::is_list_item_line, "list", "-a", false},
        {c::is_list_item_line, "list", "**bold**", false},
        // Leading white space of any kind, ASCII or not, is looked past; a plain first byte decides.
        {c::is_list_item_line, "list", "\t\v- a", true},
        {c::is_list_item_line, "list", "\xe3\x80\x80" "3. c", true},
        {c::is_list_item_line, "list", "a - b", false},
        {c::is_horizontal_rule, "hr", "\r\f***", true},
        {c::is_horizontal_rule, "hr", "\xc2\xa0---", true},
        {c::is_horizontal_rule, "hr", "x---", false},
        {c::looks_like_table_row, "row", "| a | b |", true},
        {c::looks_like_table_row, "row", "a | b", true},
        {c::looks_like_table_row, "row", "| a |", false},
        {c::looks_like_table_row, "row", "|---|:--:|", true},
        {c::looks_like_table_row, "row", "[Intro](#intro) | [Usage](#usage)", false},
        {c::looks_like_table_row, "row", "[Intro](#intro) | text", true},
        {c::looks_like_table_row, "row", "[a](http://x) | [b](http://y)", true},
        {c::looks_like_table_row, "row", "[open | [close", false},
        {c::is_delimiter_row, "delim", "|---|:--:|", true},
        {c::is_delimiter_row, "delim", "--- | ---", true},
        {c::is_delimiter_row, "delim", "|:-:|", true},
        {c::is_delimiter_row, "delim", "|:::|", false},
        {c::is_delimiter_row, "delim", "|---| |", false},
        {c::is_delimiter_row, "delim", "| a |", false},
    };
    for (const auto& k : cases) EXPECT_EQ(k.pred(k.line), k.expected) << k.name << ": " << k.line;
}

// Stripping is stricter than is_list_item_line: "1.5 million" counts as a list item there but
// comes back unchanged here, so a caller can't take a true answer to mean that something will be
// removed. Indentation goes only together with a marker, which is why "  plain" keeps its two
// spaces.
TEST(MdLineRules, StripListPrefix) {
    const std::pair<std::string, std::string> cases[] = {
        {"  - item", "item"}, {"*   spaced", "spaced"}, {"[X] done", "done"},
        {"12. twelve", "twelve"}, {"3) three", "three"},
        // A numbered marker goes only when a blank follows it.
        {"1.5 million", "1.5 million"}, {"  plain", "plain"}, {"-", "-"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::strip_list_prefix(in), out) << in;
}

// The first LF from any start, whether it falls inside the first sixteen bytes, past them, in the
// tail shorter than sixteen bytes, or nowhere.
TEST(MdFindNewline, EveryStartAgreesWithFind) {
    // The lengths sit around sixteen: fifteen "x" put the line feed at index 15, the last byte of
    // a first group, and sixteen put it at 16, just past it. The 33 "z" hold none and leave one
    // byte over.
    const std::string texts[] = {
        "", "\n", "abc", "a\nb", std::string(15, 'x') + "\n", std::string(16, 'x') + "\n",
        std::string(17, 'x') + "\n" + std::string(40, 'y'), std::string(33, 'z'),
        "line one\nline two is longer than sixteen bytes\n\n\xC3\xA9\n" + std::string(20, '-'),
    };
    for (const std::string& text : texts) {
        // The end itself is a valid start, where nothing is left and the result must be npos.
        // Results count from the start of the text, not from pos.
        for (size_t pos = 0; pos <= text.size(); ++pos)
            EXPECT_EQ(c::find_newline(text, pos), std::string_view(text).find('\n', pos)) << "pos " << pos;
    }
}
