// The semantic mode's one-pass word scan and keyword set against the plain definitions they
// replace: brevora::text::tokenize_keywords, brevora::text::has_keyword_overlap and a white-space word count.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "modes/semantic_keywords.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

using brevora::modes::semantic::KeywordIndex;
using brevora::modes::semantic::ParagraphWords;

namespace {

uint64_t reference_word_count(std::string_view text) {
    uint64_t words = 0;
    bool in_word = false;
    // The loop has no step of its own: next_cp moves i past one whole code point. A word is
    // counted when a non-space follows a space or the start, so a run of spaces parts words just
    // once, and multi-byte spaces such as U+3000 part them too.
    for (size_t i = 0; i < text.size();) {
        bool space = brevora::unicode::is_white_space(brevora::unicode::next_cp(text, i));
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

// Collecting into a set makes the comparison blind to order and repeats.
brevora::text::KeywordSet keywords_of(const ParagraphWords& w) {
    brevora::text::KeywordSet out;
    for (size_t i = 0; i < w.keyword_count(); ++i) out.emplace(w.keyword(i));
    return out;
}

// Texts of words, stop words, digits, capitals, punctuation, non-ASCII letters and spaces.
std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "river", "RIVER", "Their", "which", "should", "the", "a", "x1234", "2024", "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9",
        " ", "  ", "\t", "\n", "\xC2\xA0", "\xE3\x80\x80", ",", ".", "-", "snake_case", "Mountainside", "ab",
        "longerwordthaneightbytes", "\xE2\x80\x94", "Wxyz", "EVERY", "also"};
    std::string out;
    const size_t n = rng() % 40;
    // Pieces are glued without separators, so "river" and "ab" may fuse into one word; words end
    // only where a space or punctuation piece is drawn. When n is 0 the text is empty.
    for (size_t i = 0; i < n; ++i) out += pieces[rng() % pieces.size()];
    return out;
}

}  // namespace

TEST(SemanticWords, ScanAgreesWithTheSharedDefinitions) {
    std::mt19937 rng(7);
    // One scanner serves all the rounds, so keywords left over from an earlier text would show up
    // as a mismatch. The fixed seed makes a failure repeatable.
    ParagraphWords words;
    for (int round = 0; round < 3000; ++round) {
        const std::string a = random_text(rng), b = random_text(rng);
        words.scan(a);
        EXPECT_EQ(keywords_of(words), brevora::text::tokenize_keywords(a)) << a;
        EXPECT_EQ(words.word_count(), reference_word_count(a)) << a;

        KeywordIndex index;
        index.add(words);
        EXPECT_EQ(index.size(), brevora::text::tokenize_keywords(a).size()) << a;
        ParagraphWords other;
        other.scan(b);
        EXPECT_EQ(index.shares_keyword(other),
                  brevora::text::has_keyword_overlap(brevora::text::tokenize_keywords(a),
                                                       brevora::text::tokenize_keywords(b)))
            << a << " | " << b;
    }
}

TEST(SemanticWords, IndexGrowsPastItsFirstTable) {
    KeywordIndex index;
    ParagraphWords words;
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "word" + std::to_string(i) + " ";
    words.scan(text);
    index.add(words);
    // Adding the same words again must not raise the size: the index counts distinct keywords.
    index.add(words);
    EXPECT_EQ(index.size(), 5000u);
    ParagraphWords probe;
    // The probe matches the last word added, written in capitals, so the lookup has to work after
    // the table has grown and has to ignore case.
    probe.scan("nothing here but WORD4999");
    EXPECT_TRUE(index.shares_keyword(probe));
    // word5000 lies just past the indexed range, so sharing a prefix with stored keywords must not
    // count as a match.
    probe.scan("word5000 word99999");
    EXPECT_FALSE(index.shares_keyword(probe));
}
