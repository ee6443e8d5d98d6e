// Decoding Markdown bytes and cutting the text into numbered blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/md/block_parser.h"
#include "platform/unicode.h"

namespace c = brevora::md::common;
using brevora::md::MdBlock;
using K = brevora::md::MdBlockKind;

namespace {

// Checks the step from raw Markdown bytes to numbered blocks. decode_body strips front matter,
// normalises line breaks and replaces invalid UTF-8; parse_blocks_from then cuts text into
// headings, paragraphs, lists, tables and code, numbers them from a given index and splits long
// ones again. Expect holds a block's kind and text without its index, so the table of line rules
// compares those two alone, and numbering and splitting have their own tests.
struct Expect {
    K kind;
    std::string text;
    bool operator==(const Expect&) const = default;
};

std::vector<Expect> kinds_and_texts(const std::vector<MdBlock>& blocks) {
    std::vector<Expect> out;
    for (const auto& b : blocks) out.push_back({b.kind, b.text});
    return out;
}

std::string describe(const std::vector<Expect>& v) {
    std::string s;
    // Gives readable failure output, with the kind as its enum number, since gtest would print an
    // unknown struct as raw bytes.
    for (const auto& e : v) s += std::to_string(int(e.kind)) + ":[" + e.text + "] ";
    return s;
}

}  // namespace

TEST(MdDecodeBody, FrontMatter) {
    // The closing line must be exactly "---". Empty lines after it are dropped too, so the first
    // result starts at "# A".
    const std::pair<std::string, std::string> cases[] = {
        {"---\ntitle: x\n---\n\n# A\n", "# A\n"},
        {"---\ntitle: x\n", "---\ntitle: x\n"},      // never closed: kept whole
        {"--- \ntitle: x\n---\nA", "--- \ntitle: x\n---\nA"},  // first line not exactly "---"
        {"---\na\n---", ""},                         // closing line without a line break
        {"---\r\na: 1\r\n---\r\n\r\nbody", "body"},  // line breaks normalised first
        {"---\na\n--- \nb\n---\nc", "c"},            // "--- " does not close
        {"# plain\n", "# plain\n"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(c::decode_body(in), out) << in;
}

TEST(MdDecodeBody, InvalidUtf8BecomesReplacement) {
    std::string text = c::decode_body(std::string("a\xff\xfe\x80 b"));
    // Only the presence of U+FFFD is checked, not how many replace the three bad bytes.
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(MdParseBlocks, LineRules) {
    struct Case {
        std::string text;
        std::vector<Expect> blocks;
    };
    // Without a delimiter row, lines form a table only with outer pipes and more than one column:
    // "| a | b |" over "| c | d |" is one, "a | b" over "c | d" is not. A line opening with three
    // backticks closes a fence even with text after it, so "```js" ends the code and "y" is a
    // paragraph. An empty line between items starts a new list.
    const Case cases[] = {
        {"Title\n-----", {{K::Heading, "Title\n-----"}}},
        {"Title\n=====", {{K::Heading, "Title\n====="}}},
        // A row-looking first line never becomes a setext heading; the rule line is dropped.
        {"a | b\n---", {{K::Paragraph, "a | b"}}},
        {"| a | b |\n|---|:--:|\n| 1 | 2 |", {{K::Table, "| a | b |\n|---|:--:|\n| 1 | 2 |"}}},
        {"a | b\nc | d", {{K::Paragraph, "a | b\nc | d"}}},
        {"| a | b |\n| c | d |", {{K::Table, "| a | b |\n| c | d |"}}},
        {"| a |\n| b |", {{K::Paragraph, "| a |\n| b |"}}},
        {"a | b\n--- | ---\nc | d", {{K::Table, "a | b\n--- | ---\nc | d"}}},
        {"```\ncode\n\nmore", {{K::CodeBlock, "```\ncode\n\nmore"}}},  // unclosed fence
        {"```\nx\n```js\ny", {{K::CodeBlock, "```\nx\n```js"}, {K::Paragraph, "y"}}},
        {"  ```py\n  a  \n```\n", {{K::CodeBlock, "```py\n  a\n```"}}},
        {"- a\n  - b\n\n 1) c", {{K::List, "- a\n  - b"}, {K::List, "1) c"}}},
        {"***\n\n___\n\n---", {}},
        {"- - -", {{K::List, "- - -"}}},
        {"####### x", {{K::Paragraph, "####### x"}}},
        {"#x", {{K::Paragraph, "#x"}}},
        {"para one\npara two\n# H\n- item\n| a | b |\n|---|---|\ntext",
         {{K::Paragraph, "para one\npara two"},
          {K::Heading, "# H"},
          {K::List, "- item"},
          {K::Table, "| a | b |\n|---|---|"},
          {K::Paragraph, "text"}}},
        // The setext rule wins over a paragraph in progress: its last line becomes the heading.
        {"one\ntwo\n===", {{K::Paragraph, "one"}, {K::Heading, "two\n==="}}},
        {"> quoted\n> more", {{K::Paragraph, "> quoted\n> more"}}},
        {"  \n\t\n", {}},
        {"", {}},
        {"a\r\nb\r\n\r\nc", {{K::Paragraph, "a\nb"}, {K::Paragraph, "c"}}},
    };
    for (const auto& k : cases) {
        auto got = kinds_and_texts(c::parse_blocks_from(k.text, 0));
        EXPECT_EQ(got, k.blocks) << k.text << "\n got " << describe(got);
    }
}

TEST(MdParseBlocks, NumberingFromStartIndex) {
    // Numbering starts at the given index, so the three blocks get 7, 8 and 9.
    auto blocks = c::parse_blocks_from("# A\n\nx\n\n- y", 7);
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].index, 7 + i);
}

TEST(MdParseBlocks, LongBlocksAreResplit) {
    // A 3,000-byte paragraph of sentences: several paragraph blocks with consecutive indexes.
    std::string para;
    while (para.size() < 3000) para += "This sentence is part of a long paragraph. ";
    auto blocks = c::parse_blocks_from("# H\n\n" + para, 0);
    // The heading plus at least three paragraphs, because 3,000 ASCII characters do not fit into
    // two pieces of 1,200.
    ASSERT_GE(blocks.size(), 4u);
    for (size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].kind, K::Paragraph);
        EXPECT_EQ(blocks[i].index, i);
        // The limit counts characters, not bytes.
        EXPECT_LE(brevora::unicode::char_count(blocks[i].text), 1200u);
    }

    // A long table repeats its header and delimiter rows in every piece.
    std::string table = "| h1 | h2 |\n|----|----|\n";
    // The hundred rows come to about 3,300 bytes, enough to force a split.
    for (int r = 0; r < 100; ++r) table += "| row " + std::to_string(r) + " | some cell text here |\n";
    auto tb = c::parse_blocks_from(table, 0);
    ASSERT_GE(tb.size(), 2u);
    for (const auto& b : tb) {
        EXPECT_EQ(b.kind, K::Table);
        // The trailing "| row " also proves that a piece has a data row after the repeated header.
        EXPECT_TRUE(b.text.starts_with("| h1 | h2 |\n|----|----|\n| row ")) << b.text.substr(0, 40);
    }

    // A code block is cut at lines without a header; one enormous line stays whole.
    std::string huge(50000, 'x');
    auto cb = c::parse_blocks_from("```\n" + huge + "\n```", 0);
    // The huge line is a piece of its own, so the opening and closing fences end up in pieces
    // without any code. Readers of code blocks cannot count on a size limit or on finding both
    // fences.
    ASSERT_EQ(cb.size(), 3u);
    EXPECT_EQ(cb[0].text, "```");
    EXPECT_EQ(cb[1].text, huge);
    EXPECT_EQ(cb[2].text, "```");
}

TEST(MdParseBlocks, EnormousProseLineIsCutToSize) {
    // The line has no sentence ends or line breaks, so it has to be cut between words.
    std::string line;
    while (line.size() < 200000) line += "word ";
    auto blocks = c::parse_blocks_from(line, 0);
    // At 1,200 characters a piece, 200,000 need at least 167, so this bound is loose.
    ASSERT_GT(blocks.size(), 100u);
    size_t total = 0;
    for (const auto& b : blocks) {
        EXPECT_LE(brevora::unicode::char_count(b.text), 1200u);
        total += b.text.size();
    }
    // Allows for blanks lost at the cuts, but fails if real text is dropped.
    EXPECT_GT(total, 190000u);
}
