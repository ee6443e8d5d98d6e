// Trimming white space off a text's start, whose runs of spaces are passed eight bytes at a time.
// Apart from the kernel tests: it calls the core's out-of-line walk, which the scalar-twin build of
// those tests does not link.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codecs/unicode.h"

namespace {

// Trimming the start passes over runs of spaces of every length, whatever ends them: another white
// space (ASCII or beyond), a word, or the text's end.
TEST(UnicodeTrim, TrimStartPassesSpaceRunsOfEveryLength) {
    using brevora::unicode::trim_start;
    for (size_t n = 0; n <= 40; ++n) {
        const std::string spaces(n, ' ');
        EXPECT_EQ(trim_start(spaces), "") << n;
        for (std::string_view white : {"\t", "\n", "\xC2\xA0", "\xE3\x80\x80"})
            for (std::string_view word : {"x", "\xC3\xA9 y", "  z"}) {
                const std::string s = spaces + std::string(white) + spaces + std::string(word);
                EXPECT_EQ(trim_start(s), word.substr(word.find_first_not_of(' '))) << n << " " << s;
            }
        EXPECT_EQ(trim_start(spaces + "x" + spaces), "x" + spaces) << n;
    }
}

}  // namespace
