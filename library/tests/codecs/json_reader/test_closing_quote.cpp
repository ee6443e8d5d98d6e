// The closing quote of a string with escapes, found 64 bytes at a time, against a byte-at-a-time
// walk over texts that put backslash runs and quotes on every side of the 64-byte blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "codecs/json_reader/closing_quote.h"

namespace {

using brevora::json_reader::closing_quote;

size_t walk(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '"') return i;
        if (s[i] == '\\' && s.size() - i < 2) return s.size();
        i += s[i] == '\\' ? 2 : 1;
    }
    return s.size();
}

size_t found(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    return static_cast<size_t>(closing_quote(p, p + s.size()) - p);
}

}  // namespace

TEST(ClosingQuote, Table) {
    const std::string block(64, 'a');
    const struct {
        std::string text;
        size_t expected;
    } cases[] = {
        {"", 0},
        {"\"", 0},
        {"\\\"\"", 2},
        {"\\\\\"", 2},
        {"\\", 1},
        {"abc", 3},
        // Runs of backslashes across a block's end: odd escapes the next block's first byte.
        {std::string(63, 'a') + "\\\"x\"", 66},
        {std::string(62, 'a') + "\\\\\"", 64},
        {std::string(61, 'a') + "\\\\\\\"\"", 65},
        {std::string(60, 'a') + std::string(70, '\\') + "\"", 130},
        {std::string(60, 'a') + std::string(71, '\\') + "\"\"", 132},
        // An escaped backslash first in a block starts no escape of its own.
        {std::string(63, 'a') + "\\\\" + "\"", 65},
        // No closing quote: the end, also after a lone backslash at the very end.
        {block + block + "\\", 129},
        {block + "\\\"" + block, 130},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.text), c.expected) << c.text;
        EXPECT_EQ(walk(c.text), c.expected) << c.text;
    }
}

TEST(ClosingQuote, MatchesAByteWalkOnGeneratedTexts) {
    // Mostly backslashes and quotes, so that runs of every length meet every block boundary.
    std::mt19937 rng(20261215);
    const char alphabet[] = {'\\', '\\', '\\', '"', 'a', 'n'};
    for (int round = 0; round < 20000; ++round) {
        const size_t length = rng() % 300;
        const unsigned quote_weight = rng() % 4;  // some texts with no quote at all
        std::string s;
        for (size_t i = 0; i < length; ++i) {
            char c = alphabet[rng() % sizeof alphabet];
            if (c == '"' && quote_weight != 0 && rng() % (4 * quote_weight) != 0) c = 'a';
            if (c == '"' && quote_weight == 0) c = '\\';
            s.push_back(c);
        }
        ASSERT_EQ(found(s), walk(s)) << s;
    }
}
