// Sentence splitting and packing sentences into bounded pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text_ops.h"

using brevora::text::split_at_sentences;
using brevora::text::split_sentence_views;
using brevora::text::split_sentences;
using Strings = std::vector<std::string>;

TEST(SplitSentences, Table) {
    struct Case {
        const char* text;
        Strings expected;
    };
    const Case cases[] = {
        {"Wait... What?! Yes.", {"Wait...", "What?!", "Yes."}},
        {"Pi is 3.14 today.", {"Pi is 3.14 today."}},
        {"no mark at all", {"no mark at all"}},
        {"   \n\t ", {}},
        {"", {}},
        {"e.g. this works", {"e.g.", "this works"}},
        {"e.g.x stays", {"e.g.x stays"}},
        // A no-break space after the mark is white space too.
        {"One.\xC2\xA0Two.", {"One.", "Two."}},
        // An ideographic full stop is not a mark; an ideographic space after "." ends a sentence.
        {"A.\xE3\x80\x80" "B\xE3\x80\x82" "C", {"A.", "B\xE3\x80\x82" "C"}},
        {"  Lead. \n\n Trail!  ", {"Lead.", "Trail!"}},
        {". . .", {".", ".", "."}},
        {"Is it?\nYes", {"Is it?", "Yes"}},
        // Marks past the first sixteen bytes, one of them inside a number, one at the very end.
        {"The first sentence runs on a while. Version 3.14 of it came out in March! Did it?",
         {"The first sentence runs on a while.", "Version 3.14 of it came out in March!", "Did it?"}},
        {"0123456789abcdefghij0123456789.", {"0123456789abcdefghij0123456789."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_sentences(c.text), c.expected) << c.text;
        auto views = split_sentence_views(c.text);
        EXPECT_EQ(Strings(views.begin(), views.end()), c.expected) << c.text;
    }
}

TEST(SplitAtSentences, PacksUpToTheLimit) {
    const std::string s12 = "Twelve byte.";  // 12 bytes
    const std::string s10 = "Ten bytes.";    // 10 bytes
    const std::string s9 = "Nine byt.";      // 9 bytes
    ASSERT_EQ(s12.size(), 12u);
    ASSERT_EQ(s10.size(), 10u);
    ASSERT_EQ(s9.size(), 9u);
    const std::string s50 = std::string(49, 'x') + ".";

    struct Case {
        std::string text;
        size_t limit;
        Strings expected;
    };
    const Case cases[] = {
        // 12 + 1 + 10 = 23 > 20.
        {s12 + " " + s10, 20, {s12, s10}},
        // 9 + 1 + 10 = 20: one piece of exactly the limit, even with wider spacing in the text.
        {s9 + "\n\n   " + s10, 20, {s9 + " " + s10}},
        // A sentence longer than the limit is never cut.
        {s50, 20, {s50}},
        {s10 + " " + s50 + " " + s9, 20, {s10, s50, s9}},
        // Within the limit: the trimmed text alone, even when empty.
        {"  short. text.  ", 20, {"short. text."}},
        {"   ", 20, {""}},
        // Longer than the limit but only white space: the trimmed text alone.
        {std::string(30, ' '), 20, {""}},
        {"A. B. C. D. E. F.", 5, {"A. B.", "C. D.", "E. F."}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_at_sentences(c.text, c.limit), c.expected) << c.text;
}

TEST(SplitAtSentences, EveryPieceWithinTheLimitUnlessOneSentence) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::string(static_cast<size_t>(i % 37 + 1), 'a') + ". ";
    for (const auto& piece : split_at_sentences(text, 100)) {
        bool single = split_sentences(piece).size() == 1;
        EXPECT_TRUE(piece.size() <= 100 || single) << piece;
        EXPECT_FALSE(piece.empty());
    }
}
