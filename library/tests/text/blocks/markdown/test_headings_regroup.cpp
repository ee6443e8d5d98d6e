// Heading level and title, the heading stack, and regrouping block texts at blank lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/regroup.h"

namespace c = brevora::text::markdown;
using brevora::text::markdown::BlockSpan;
using Parts = std::vector<std::pair<std::string, uint64_t>>;

// A run of leading "#" sets the level, capped at 6, and otherwise an underline of "=" or of two or
// more "-" decides it. "######## many" has eight marks, so the level is 6 and all eight leave the
// title, while "Title\n-" is too short an underline and stays at level 1. Marks win over an
// underline: "#x\n---" is level 1. Closing marks stay in the title.
TEST(MdHeadings, LevelAndTitle) {
    struct Case {
        std::string text;
        uint8_t level;
        std::string title;
    };
    const Case cases[] = {
        {"# A", 1, "A"},
        {"### Three ###", 3, "Three ###"},
        {"######## many", 6, "many"},
        {"Title\n-----", 2, "Title"},
        {"Title\n=====", 1, "Title"},
        {"Title\n-", 1, "Title"},
        {"  Spaced  ", 1, "Spaced"},
        {"#x\n---", 1, "x"},
        {"", 1, ""},
        {"###", 3, ""},
        {"########", 6, ""},
        {"#  \t Tabbed \t", 1, "Tabbed"},
        {"#\xc2\xa0No-break\xc2\xa0", 1, "No-break"},
        {"  ## Lead\n", 2, "Lead"},
        {"\xe3\x80\x80### Wide", 3, "Wide"},
        {"Title \xc2\xa0\n--", 2, "Title"},
        {"Title\n \t---\xc2\xa0", 2, "Title"},
        {"Title\n-=-", 1, "Title"},
        {"Title\n\nnext\n---", 1, "Title"},
        {"\xc3\xa9t\xc3\xa9\n====", 1, "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c::heading_level(k.text), k.level) << k.text;
        EXPECT_EQ(c::extract_heading_text(k.text), k.title) << k.text;
        // Both from one reading, the title a view into the text (a caller cuts it out in place).
        const c::HeadingParts parts = c::heading_parts(k.text);
        EXPECT_EQ(parts.level, k.level) << k.text;
        EXPECT_EQ(parts.title, k.title) << k.text;
        // An empty title need not point into the text, so its position is checked only when there
        // is something to cut out.
        if (!parts.title.empty()) {
            EXPECT_GE(parts.title.data(), k.text.data()) << k.text;
            EXPECT_LE(parts.title.data() + parts.title.size(), k.text.data() + k.text.size()) << k.text;
        }
    }
}

// Entries at the new level or deeper go before the new one is pushed, so levels rise strictly from
// bottom to top.
TEST(MdHeadings, StackDropsSameLevelAndDeeper) {
    c::HeadingStack stack{{1, "A"}, {2, "B"}, {3, "C"}};
    c::update_heading_stack(stack, 2, "D");
    EXPECT_EQ(stack, (c::HeadingStack{{1, "A"}, {2, "D"}}));
    c::HeadingStack empty;
    c::update_heading_stack(empty, 3, "X");
    EXPECT_EQ(empty, (c::HeadingStack{{3, "X"}}));
    // With level 2 skipped, adding "B" at 2 still drops "C", because 3 is deeper than 2, and keeps
    // "A".
    c::HeadingStack odd{{1, "A"}, {3, "C"}};
    c::update_heading_stack(odd, 2, "B");
    EXPECT_EQ(odd, (c::HeadingStack{{1, "A"}, {2, "B"}}));
}

TEST(MdRegroup, Table) {
    struct Case {
        const char* name;
        // List order fixes the order of the joined text; the numbers only feed the span, its
        // lowest and highest.
        Parts parts;
        // The limit is inclusive and counts the two line feeds of each join: "aa\n\nbb" is 6 and
        // fits in 7, but adding "\n\ncc" would make 10.
        size_t limit;
        std::vector<c::SpannedPiece> expected;
    };
    const Case cases[] = {
        {"fits", {{"a", 3}, {"b", 4}}, 2000, {{"a\n\nb", BlockSpan{3, 4}}}},
        {"each part alone", {{"aaa", 3}, {"bbb", 4}}, 2, {{"aaa", BlockSpan{3, 3}}, {"bbb", BlockSpan{4, 4}}}},
        {"packed greedily", {{"aa", 0}, {"bb", 1}, {"cc", 2}}, 7, {{"aa\n\nbb", BlockSpan{0, 1}}, {"cc", BlockSpan{2, 2}}}},
        // Paragraphs inside one part are cut too; every piece keeps that part's index.
        {"inner blank lines", {{"x1\n\nx2", 5}, {"y", 6}}, 6, {{"x1\n\nx2", BlockSpan{5, 5}}, {"y", BlockSpan{6, 6}}}},
        {"empty parts", {}, 10, {{"", std::nullopt}}},
        {"blank part", {{"  ", 9}}, 10, {{"", BlockSpan{9, 9}}}},
        {"unordered indexes", {{"a", 8}, {"b", 2}}, 100, {{"a\n\nb", BlockSpan{2, 8}}}},
        // All pieces blank after trimming: the joined text, trimmed, spanned by every part.
        {"all blank", {{"   ", 1}, {"   ", 2}}, 3, {{"", BlockSpan{1, 2}}}},
    };
    for (const auto& k : cases) EXPECT_EQ(c::split_at_paragraph_boundary_spanned(k.parts, k.limit), k.expected) << k.name;
}

// A paragraph without a blank line has no place to be cut, so 3000 characters pass the limit of
// 2000 whole, and neither neighbour can join it.
TEST(MdRegroup, LongParagraphIsNeverCut) {
    std::string big(3000, 'x');
    auto pieces = c::split_at_paragraph_boundary_spanned({{"a", 0}, {big, 1}, {"b", 2}}, 2000);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].text, big);
    EXPECT_EQ(pieces[1].span, (BlockSpan{1, 1}));
}
