// Lines of a text and the line-wise splits with their sentence and hard-cut fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace shared = brevora::text;
using Strings = std::vector<std::string>;
using Views = std::vector<std::string_view>;

TEST(Lines, Table) {
    struct Case {
        std::string_view text;
        Views expected;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"a\r\nb\r\n", {"a", "b"}},
        // Only a CR directly before LF goes.
        {"a\rb\r", {"a\rb\r"}},
        {"a\r\r\nb", {"a\r", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(brevora::text::lines(c.text), c.expected) << c.text;
}

TEST(SplitBlockOnLines, Table) {
    struct Case {
        std::string text;
        size_t limit;
        size_t header;
        Strings expected;
    };
    const Case cases[] = {
        // Costs 2, 5, 5, 5: 2 + 5 + 5 = 12 > 10, so every body line gets its own piece.
        {"H\naaaa\nbbbb\ncccc", 10, 1, {"H\naaaa", "H\nbbbb", "H\ncccc"}},
        // Within the limit: unchanged, CRs and final LF included.
        {"ab\r\ncd\n", 10, 0, {"ab\r\ncd\n"}},
        // As many header lines as lines: the header alone, joined.
        {"line one\nline two\n", 5, 3, {"line one\nline two"}},
        // A line longer than the limit makes a piece of its own.
        {"aa\nbbbbbbbbbbbbbbb\ncc", 6, 0, {"aa", "bbbbbbbbbbbbbbb", "cc"}},
        // A piece of several lines stays at most limit - 1 characters long.
        {"aaa\nbbb\nccc\nddd", 8, 0, {"aaa\nbbb", "ccc\nddd"}},
        // Characters, not bytes, are counted: four 2-byte letters cost 5.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nbb\ncc", 8, 0, {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nbb", "cc"}},
        // A final LF ends the last line; blank lines cost 1 and stay in their piece.
        {"aaa\nbbb\nccc\n", 8, 0, {"aaa\nbbb", "ccc"}},
        {"aaa\n\n\nbbb", 5, 0, {"aaa\n", "\nbbb"}},
        {"\n\n\n\n\n\n", 2, 0, {"\n", "\n", "\n"}},
        // A CR before LF leaves the pieces; a lone CR is a character of its line.
        {"aaa\r\nbbb\r\nccc", 8, 0, {"aaa\nbbb", "ccc"}},
        {"aa\rb\nbbb\nccc", 8, 0, {"aa\rb", "bbb\nccc"}},
        // A first line over the limit alone, then lines that fit together: ASCII and not.
        {"aaaaaaaaaa\nb\nc", 5, 0, {"aaaaaaaaaa", "b\nc"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\nb\nc", 5, 0,
         {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "b\nc"}},
        {"aaaaaaaaaa\n", 5, 0, {"aaaaaaaaaa"}},
        {"aaa\nbbbbbbbbbb\n\n", 5, 0, {"aaa", "bbbbbbbbbb", ""}},
        // A limit of 0: every line a piece.
        {"ab\n\ncd\n", 0, 0, {"ab", "", "cd"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brevora::text::split_block_on_lines(c.text, c.limit, c.header), c.expected) << c.text;
}

TEST(SplitBlockOnLinesAndSentences, Table) {
    struct Case {
        std::string text;
        size_t limit;
        Strings expected;
    };
    const Case cases[] = {
        // Hard cut without white space in the first 10 characters, then a 10-character rest.
        {"abcdefghijklmnop qrs", 10, {"abcdefghij", "klmnop qrs"}},
        // Hard cut at the last white space before the limit.
        {"abc defghij klmnop", 10, {"abc", "defghij", "klmnop"}},
        // Sentences packed first; the long one is cut hard.
        {"Hi. abcdefghijklmnopqrstu.", 10, {"Hi.", "abcdefghij", "klmnopqrst", "u."}},
        // Lines within the limit are kept as they are, a blank one too.
        {"aaaa\n     \nbbbb", 5, {"aaaa", "     ", "bbbb"}},
        // Within the limit: the text untouched.
        {"short", 10, {"short"}},
        // Hard cut counts characters: 2-byte letters are cut after 4 characters.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4,
         {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        // A no-break space counts as white space for the cut.
        {"abc\xC2\xA0" "defghijkl", 6, {"abc", "defghi", "jkl"}},
        // Sentences share a piece while it holds them, joined by one space.
        {"A b. C d. E f. G h.", 10, {"A b. C d.", "E f. G h."}},
        // A line of its own past the limit is cut as one written alone is; a CR is white space.
        {"ok\nOne two. Three four.", 12, {"ok", "One two.", "Three four."}},
        {"One two.\rThree four.", 10, {"One two.", "Three", "four."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brevora::text::split_block_on_lines_and_sentences(c.text, c.limit), c.expected) << c.text;
}

TEST(SplitBlockOnLinesAndSentences, HardCutFindsTheLastWhiteSpaceWhereverItLies) {
    // The walk back from the limit passes runs of printable ASCII sixteen bytes at a time: the white
    // space it must stop at lies on either side of those strides, or is not ASCII.
    for (size_t k : {1, 2, 15, 16, 17, 31, 32, 33, 47, 83, 84, 85, 99}) {
        const std::string a(k, 'a'), b(150, 'b');
        EXPECT_EQ(brevora::text::split_block_on_lines_and_sentences(a + " " + b, 100),
                  (Strings{a, std::string(100, 'b'), std::string(50, 'b')}))
            << k;
        EXPECT_EQ(brevora::text::split_block_on_lines_and_sentences(a + "\xC2\xA0" + std::string(100, 'b'), 100),
                  (Strings{a, std::string(100, 'b')}))
            << k;
    }
    // A letter that is not ASCII in the run stops no cut: the limit counts characters.
    const std::string run = std::string(40, 'a') + "\xC3\xA9" + std::string(100, 'a');
    EXPECT_EQ(brevora::text::split_block_on_lines_and_sentences(run, 100),
              (Strings{std::string(40, 'a') + "\xC3\xA9" + std::string(59, 'a'), std::string(41, 'a')}));
}

TEST(SplitBlockOnLinesAndSentences, LongUnbrokenLineIsCutInLinearTime) {
    // 8 MB without any white space or sentence mark: every piece exactly at the limit.
    const std::string text(8u << 20, 'x');
    auto pieces = brevora::text::split_block_on_lines_and_sentences(text, 1200);
    size_t total = 0;
    for (const auto& p : pieces) {
        EXPECT_LE(brevora::unicode::char_count(p), 1200u);
        total += p.size();
    }
    EXPECT_EQ(total, text.size());
    EXPECT_EQ(pieces.size(), (text.size() + 1199) / 1200);
}

TEST(SplitBlockOnLinesAndSentences, ZeroLimitStillEnds) {
    auto pieces = brevora::text::split_block_on_lines_and_sentences("ab cd", 0);
    EXPECT_EQ(pieces, (Strings{"a", "b", "c", "d"}));
}

TEST(SplitBlockOnLines, HeaderRepetitionIsBoundedByTheInput) {
    // A 2000-character header over 100,000 one-letter lines would repeat the header in 100,000
    // pieces (200 MB); past the cap later pieces carry no header and pack their lines.
    const std::string header = std::string(1000, 'h') + "\n" + std::string(999, 'k');
    std::string text = header;
    for (int i = 0; i < 100000; ++i) text += "\n" + std::to_string(i % 10);
    auto pieces = brevora::text::split_block_on_lines(text, 2100, 2);
    size_t total = 0;
    std::string bodies;
    bool header_seen_last = true;
    size_t with_header = 0;
    for (const auto& p : pieces) {
        total += p.size();
        bool has_header = p.starts_with(header + "\n");
        if (has_header) {
            EXPECT_TRUE(header_seen_last) << "the header stops, then never comes back";
            ++with_header;
        }
        header_seen_last = has_header;
        bodies += (bodies.empty() ? "" : "\n") + p.substr(has_header ? header.size() + 1 : 0);
    }
    EXPECT_LT(total, 8 * text.size() + (size_t{8} << 20) + 2 * text.size());
    EXPECT_GT(with_header, 1000u);
    EXPECT_EQ(bodies, text.substr(header.size() + 1));
}

// Characters are counted by their lead bytes wherever they fall against an eight-byte word: every
// start offset and length of texts mixing one- to four-byte characters and stray bytes.
TEST(CharCount, EveryOffsetAndLength) {
    const std::string texts[] = {
        "plain ascii text that runs past a few words",
        "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 end",
        "\x80\x80\xBF\xC0\xFF\xFE\xC3\x41\xE2\x80\xF0\x9F\x98 stray \x80",
        std::string(17, '\xBF') + std::string(9, '\xC3'),
    };
    for (const std::string& text : texts) {
        for (size_t from = 0; from < text.size(); ++from) {
            for (size_t len = 0; from + len <= text.size(); ++len) {
                std::string_view s = std::string_view(text).substr(from, len);
                size_t want = 0;
                for (unsigned char b : s) want += (b & 0xC0) != 0x80;
                ASSERT_EQ(brevora::unicode::char_count(s), want) << "from " << from << " len " << len;
            }
        }
    }
    // Long texts are counted in batches of blocks: runs of continuation bytes longer than a batch
    // must not wrap the per-lane counts.
    for (const std::string& unit : {std::string("\xE2\x82\xAC"), std::string("\xBF"), std::string("a\xF0\x9F\x98\x80")}) {
        std::string text;
        for (int k = 0; k < 5000; ++k) text += unit;
        for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{4079}, size_t{4080}, size_t{4097}}) {
            std::string_view s = std::string_view(text).substr(0, text.size() - cut);
            size_t want = 0;
            for (unsigned char b : s) want += (b & 0xC0) != 0x80;
            ASSERT_EQ(brevora::unicode::char_count(s), want) << "cut " << cut;
        }
    }
}
