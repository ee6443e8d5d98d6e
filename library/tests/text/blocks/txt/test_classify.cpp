// Guessing what a plain-text block is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/txt/txt_blocks.h"

namespace common = brevora::text::txt;
using brevora::RecordKind;

namespace {

std::string words_of(size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += "word ";
    s.resize(bytes);
    s.back() = 'x';  // no trailing blank, no sentence mark
    return s;
}

}  // namespace

TEST(ClassifyBlock, Table) {
    struct Case {
        std::string text;
        RecordKind expected;
    };
    const Case cases[] = {
        // Code: fences, JSON objects and command listings come before the heading tests.
        {"```\ncode\n```", RecordKind::CodeBlock},
        {"  ```python", RecordKind::CodeBlock},
        {"{\n  \"a\": 1\n}", RecordKind::CodeBlock},
        {"{\"a\": 1}", RecordKind::CodeBlock},
        {"{ not json }", RecordKind::ShortDisconnectedParagraph},
        {"{\"a\": 1} trailing", RecordKind::ShortDisconnectedParagraph},
        {"# make it so", RecordKind::CodeBlock},
        {"Install it:\n  pip install brevora", RecordKind::CodeBlock},
        {"##   cd /tmp", RecordKind::CodeBlock},
        {"./configure", RecordKind::CodeBlock},
        {"make", RecordKind::ShortDisconnectedParagraph},
        {"Make sure", RecordKind::ShortDisconnectedParagraph},
        // A prefix counts only whole, its space included, whether the line is longer or shorter
        // than eight bytes; the longest prefixes take all eight.
        {"cd", RecordKind::ShortDisconnectedParagraph},
        {"cd /", RecordKind::CodeBlock},
        {"cdrom drive", RecordKind::ShortDisconnectedParagraph},
        {"kubectl get pods", RecordKind::CodeBlock},
        {"kubectl", RecordKind::ShortDisconnectedParagraph},
        {"kubectl\tget pods", RecordKind::ShortDisconnectedParagraph},
        {"python3 -m venv", RecordKind::CodeBlock},
        {"python3.11 -m venv", RecordKind::ShortDisconnectedParagraph},
        {"sourced from", RecordKind::ShortDisconnectedParagraph},
        {"Read on.\n      sudo apt install x", RecordKind::CodeBlock},
        // Lines lose Unicode white space at either end, beside ASCII white space, before they
        // are tested: a no-break space, an ideographic space.
        {"\xC2\xA0pip install x", RecordKind::CodeBlock},
        {"note\n \xE3\x80\x80 git status \xC2\xA0", RecordKind::CodeBlock},
        {"\xC2\xA0 # Intro \xE3\x80\x80", RecordKind::Heading},
        {"  {  \xC2\xA0\n\"a\": 1\n}", RecordKind::CodeBlock},
        // One-line "#" / "##" headings; "###" only by the all-capitals rule.
        {"# Intro", RecordKind::Heading},
        {"## Getting started", RecordKind::Heading},
        {"### Notes", RecordKind::ShortDisconnectedParagraph},
        {"### NOTES", RecordKind::Heading},
        {"#Intro", RecordKind::ShortDisconnectedParagraph},
        // Setext headings need a 4-byte underline.
        {"Title\n=====", RecordKind::Heading},
        {"Title\n----", RecordKind::Heading},
        {"Title\n===", RecordKind::ShortDisconnectedParagraph},
        {"Title\n==-=", RecordKind::ShortDisconnectedParagraph},
        // All capitals.
        {"- ITEM", RecordKind::Heading},
        {"- item", RecordKind::BulletList},
        {"WARNING:", RecordKind::Heading},
        {"XIV.", RecordKind::ShortDisconnectedParagraph},
        {"INTRODUCTION.", RecordKind::Heading},
        {"DEAR SIR,", RecordKind::ShortDisconnectedParagraph},
        {"ONE; TWO;", RecordKind::ShortDisconnectedParagraph},
        {"OK", RecordKind::ShortDisconnectedParagraph},
        {"***BOLD***", RecordKind::ShortDisconnectedParagraph},
        {"A | B", RecordKind::ShortDisconnectedParagraph},
        {"STRASSE \xC3\x9F", RecordKind::ShortDisconnectedParagraph},  // "ß" upper-cases to "SS"
        {"\xC3\x9C" "BERSICHT", RecordKind::Heading},                   // "ÜBERSICHT"
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", RecordKind::Heading},  // three CJK ideographs
        {"\xE6\x97\xA5\xE6\x9C\xAC", RecordKind::ShortDisconnectedParagraph},
        // The all-capitals line may be 80 bytes long, not 81.
        {std::string(79, 'A') + ":", RecordKind::Heading},
        {std::string(80, 'A') + ":", RecordKind::PlainParagraph},
        {"TWO LINES\nOF CAPITALS", RecordKind::ShortDisconnectedParagraph},
        // Tables: at least half the lines contain "|".
        {"a | b\n--|--\nplain", RecordKind::Table},
        {"a | b\nplain\nplain", RecordKind::ShortDisconnectedParagraph},
        {"a | b\nc | d", RecordKind::Table},
        // A line with several "|" counts once.
        {"a | b | c\nplain\nplain", RecordKind::ShortDisconnectedParagraph},
        {"|\n|", RecordKind::Table},
        // Lists.
        {"1.5 million people", RecordKind::BulletList},
        {"e.g. this", RecordKind::BulletList},
        {"- one\n- two\nnote", RecordKind::BulletList},
        {"- one\nnote\nnote", RecordKind::ShortDisconnectedParagraph},
        {"note\n- one\n- two", RecordKind::ShortDisconnectedParagraph},
        {"[x] done\n[ ] todo", RecordKind::BulletList},
        {"12) twelve", RecordKind::BulletList},
        {"1234. too many digits", RecordKind::ShortDisconnectedParagraph},
        {"1.", RecordKind::ShortDisconnectedParagraph},
        // Prose by the byte length of the block as given (blank lines and all).
        {words_of(79), RecordKind::ShortDisconnectedParagraph},
        {words_of(80), RecordKind::PlainParagraph},
        {words_of(500), RecordKind::PlainParagraph},
        {words_of(501), RecordKind::LongSingleParagraph},
        {"  " + words_of(78), RecordKind::PlainParagraph},
        // No non-blank line at all.
        {"   ", RecordKind::ShortDisconnectedParagraph},
        {"", RecordKind::ShortDisconnectedParagraph},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brevora::record_kind_name(common::classify_block(c.text)), brevora::record_kind_name(c.expected))
            << c.text;
}

TEST(ClassifyBlock, LineEndsAndBarsAnywhereInTheSixteenBytesReadAtOnce) {
    // Lines of every length from 1 to 40 bytes put each line feed and "|" at every place of the
    // steps the lines are found in, and across the last, shorter step.
    for (size_t len = 1; len <= 40; ++len) {
        const std::string a(len, 'a');
        EXPECT_EQ(common::classify_block(a + "|b\n" + a + "\nc|" + a), RecordKind::Table) << len;
        const std::string one_bar = a + "\n" + a + "|\n" + a + "\n" + a;
        EXPECT_EQ(common::classify_block(one_bar),
                  one_bar.size() < 80 ? RecordKind::ShortDisconnectedParagraph : RecordKind::PlainParagraph)
            << len;
        EXPECT_EQ(common::classify_block("- " + a + "\n" + a + "\n- b"), RecordKind::BulletList) << len;
        EXPECT_EQ(common::classify_block(a + "\n" + a + "\ngit log"), RecordKind::CodeBlock) << len;
    }
}

TEST(LineTests, SetextUnderline) {
    EXPECT_TRUE(common::is_setext_underline("===="));
    EXPECT_TRUE(common::is_setext_underline("  -----  "));
    EXPECT_FALSE(common::is_setext_underline("==="));
    EXPECT_FALSE(common::is_setext_underline("--=-"));
    EXPECT_FALSE(common::is_setext_underline("----|"));
    EXPECT_FALSE(common::is_setext_underline(""));
}

TEST(LineTests, ListItem) {
    struct Case {
        const char* line;
        bool expected;
    };
    const Case cases[] = {
        {"- a", true},   {"* a", true},    {"+ a", true},     {"-a", false},    {"[x]", true},
        {"[X]done", true}, {"[y] no", false}, {"1. a", true},   {"123)x", true},  {"1234. a", false},
        {"1.", false},   {"1)", false},    {"1-", false},     {"a.b", true},    {"a)", false},
        {"\xC3\xA9. a", false}, {"  - indented", true}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(common::is_list_item_line(c.line), c.expected) << c.line;
}

TEST(LineTests, AllCapsNonHeading) {
    struct Case {
        const char* line;
        const char* letters;
        bool expected;
    };
    const Case cases[] = {
        {"***", "", true},         {"***NOTE***", "NOTE", true}, {"AB", "AB", true},
        {"XIV.", "XIV", true},     {"MCMXC.", "MCMXC", true},    {"ABC.", "ABC", false},
        {"WARNING:", "WARNING", false}, {"HELLO,", "HELLO", true}, {"HELLO;", "HELLO", true},
        {"HELLO", "HELLO", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::is_all_caps_non_heading(c.line, c.letters), c.expected) << c.line;
}

TEST(LineTests, CommandBlock) {
    using Lines = std::vector<std::string_view>;
    EXPECT_FALSE(common::looks_like_command_block(Lines{}));
    EXPECT_TRUE(common::looks_like_command_block(Lines{"some text", "### git status"}));
    EXPECT_TRUE(common::looks_like_command_block(Lines{"kubectl get pods"}));
    EXPECT_FALSE(common::looks_like_command_block(Lines{"Git status"}));
    EXPECT_FALSE(common::looks_like_command_block(Lines{"git"}));
    // Leading "#" goes only when the line starts with it.
    EXPECT_FALSE(common::looks_like_command_block(Lines{"  # git status"}));
}
