// Keyword sets, their overlap, cue-phrase prefixes, and the small shared text helpers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/text_ops.h"

namespace shared = brevora::text;

// Copies into an ordered set, so comparisons do not depend on the order in which a KeywordSet is
// walked.
static std::set<std::string> sorted(const brevora::text::KeywordSet& k) { return {k.begin(), k.end()}; }

TEST(StopWords, FixedList) {
    EXPECT_EQ(std::size(brevora::text::STOP_WORDS), 83u);
    EXPECT_EQ(brevora::text::STOP_WORDS[0], "the");
    EXPECT_EQ(brevora::text::STOP_WORDS[82], "who");
    // The count alone would not notice a word listed twice; 83 distinct entries out of 83 rule
    // that out.
    std::set<std::string_view> distinct(std::begin(brevora::text::STOP_WORDS), std::end(brevora::text::STOP_WORDS));
    EXPECT_EQ(distinct.size(), 83u);
}

TEST(TokenizeKeywords, Table) {
    struct Case {
        const char* text;
        std::set<std::string> expected;
    };
    // Words are lower-cased, and those under four characters are dropped: in the first row "é"
    // cuts "caf" off, which goes as "run" does, while "style" stays. Digits belong to a word, but
    // "-" and "_" end it, so "abc_defg" leaves only "defg". Stop words match whole words, so
    // "shoulder" survives "should".
    const Case cases[] = {
        {"The Quick caf\xC3\xA9-style TEST2024 run", {"quick", "style", "test2024"}},
        {"Their THEIR which Should should", {}},
        {"those these using would could there three first other while where", {}},
        {"Data data DATA", {"data"}},
        {"a-b-c abc_defg", {"defg"}},
        // Non-ASCII letters separate words; they never join or enter one.
        {"stra\xC3\x9F" "eweg", {"stra", "eweg"}},
        {"", {}},
        {"shoulder wherever", {"shoulder", "wherever"}},
    };
    for (const auto& c : cases) EXPECT_EQ(sorted(brevora::text::tokenize_keywords(c.text)), c.expected) << c.text;
}

TEST(HasKeywordOverlap, Table) {
    const brevora::text::KeywordSet empty;
    const brevora::text::KeywordSet ab{"alpha", "beta"};
    const brevora::text::KeywordSet bc{"beta", "gamma", "delta"};
    const brevora::text::KeywordSet cd{"gamma", "delta"};
    EXPECT_FALSE(brevora::text::has_keyword_overlap(empty, ab));
    EXPECT_FALSE(brevora::text::has_keyword_overlap(ab, empty));
    EXPECT_FALSE(brevora::text::has_keyword_overlap(empty, empty));
    // The sets differ in size and are tried both ways round, so the answer must not depend on
    // which one is walked.
    EXPECT_TRUE(brevora::text::has_keyword_overlap(ab, bc));
    EXPECT_TRUE(brevora::text::has_keyword_overlap(bc, ab));
    EXPECT_FALSE(brevora::text::has_keyword_overlap(ab, cd));
}

TEST(CiStartsWith, Table) {
    struct Case {
        const char* text;
        const char* prefix;
        bool expected;
    };
    // In the "caf" row ending in C3 the bytes do match; only the check for a character boundary
    // makes it false. An empty prefix matches any text, even an empty one.
    const Case cases[] = {
        {"HOWEVER, it", "however", true},
        {"however", "however", true},
        {"how", "however", false},
        {"", "", true},
        {"abc", "", true},
        {"In addition", "in addition", true},
        {"in-addition", "in addition", false},
        // "é" is C3 A9: a prefix ending after C3 ends inside the character.
        {"caf\xC3\xA9", "caf\xC3", false},
        {"caf\xC3\xA9!", "CAF\xC3\xA9", true},
        // Only ASCII letters fold: "É" (C3 89) does not match "é" (C3 A9).
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brevora::text::ci_starts_with(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
}

TEST(SmallHelpers, LeadingDigitsAndAlphabeticChars) {
    EXPECT_EQ(brevora::text::leading_digits("12a3"), "12");
    EXPECT_EQ(brevora::text::leading_digits("a12"), "");
    EXPECT_EQ(brevora::text::leading_digits(""), "");
    // The literal is split because a hex escape takes every hex digit after it, and would swallow
    // the "2".
    EXPECT_EQ(brevora::text::leading_digits("\xD9\xA1" "2"), "");  // Arabic-Indic digit is not ASCII
    EXPECT_EQ(brevora::text::alphabetic_chars("Ab-1 \xC3\xA9"), "Ab\xC3\xA9");
    EXPECT_EQ(brevora::text::alphabetic_chars("\xE6\x97\xA5\xE6\x9C\xAC 12 !"), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(brevora::text::alphabetic_chars("123 !?"), "");
}

TEST(SortMergeReasonCounts, ByCountThenReason) {
    // "example" stands before "elaboration" and "ex" at the same count, so sorting by count alone
    // would fail. Ties go by the reason's text, where a prefix comes first: "elaboration", "ex",
    // "example". A count of 0 is kept, at the end.
    std::vector<brevora::text::MergeReasonCount> counts = {
        {"example", 2}, {"elaboration", 2}, {"short_paragraph", 3}, {"ex", 2}, {"z", 0}};
    brevora::text::sort_merge_reason_counts(counts);
    std::vector<brevora::text::MergeReasonCount> expected = {
        {"short_paragraph", 3}, {"elaboration", 2}, {"ex", 2}, {"example", 2}, {"z", 0}};
    EXPECT_EQ(counts, expected);
}
