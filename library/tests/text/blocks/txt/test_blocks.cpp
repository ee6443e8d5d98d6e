// Cutting plain text into blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/txt/txt_blocks.h"
#include "codecs/unicode.h"

namespace common = brevora::text::txt;
using brevora::RecordKind;
using Strings = std::vector<std::string>;

TEST(SplitBlocks, Table) {
    struct Case {
        std::string text;
        Strings expected;
    };
    const Case cases[] = {
        {"one\n\ntwo", {"one", "two"}},
        {"one\n\n\n\ntwo", {"one", "two"}},
        {"one\n\n\ntwo", {"one", "two"}},
        {"  one  \n \n\n two", {"one", "two"}},
        {" \n\t\n\n  ", {}},
        {"", {}},
        // A setext heading is freed from the lines around it.
        {"intro\nTitle\n=====\nbody", {"intro", "Title\n=====", "body"}},
        // A three-character underline frees nothing.
        {"intro\nTitle\n===\nbody", {"intro\nTitle\n===\nbody"}},
        {"  Title  \n  ------  \n\nnext", {"Title\n------", "next"}},
        // An empty line before an underline is no heading text.
        {"a\n \n----", {"a\n \n----"}},
        {"A\n----\nB\n====", {"A\n----", "B\n===="}},
        // A block's underline is found past near misses, in blocks of any length, up to the
        // text's last byte, and only within its own block.
        {"a - b -- c\n\nx--y ==\nTitle\n----", {"a - b -- c", "x--y ==", "Title\n----"}},
        {"intro\nTitle\n====", {"intro", "Title\n===="}},
        {"a first line long enough\nTitle\n=====\n\nnext", {"a first line long enough", "Title\n=====", "next"}},
        {"x ==== y\n\nTitle\n-=-=-=-=", {"x ==== y", "Title\n-=-=-=-="}},
        {"A\n----\nB\n====\n\nC\n====", {"A\n----", "B\n====", "C\n===="}},
    };
    for (const auto& c : cases) EXPECT_EQ(common::split_blocks(c.text), c.expected) << c.text;
}

TEST(SplitAtSetextBoundaries, Table) {
    EXPECT_EQ(common::split_at_setext_boundaries("  one line  "), (Strings{"one line"}));
    EXPECT_EQ(common::split_at_setext_boundaries(""), (Strings{""}));
    EXPECT_EQ(common::split_at_setext_boundaries("x\n  y \n----\n\n z"), (Strings{"x", "y\n----", "z"}));
    // Pending lines keep their inner indentation; only the joined run is trimmed.
    EXPECT_EQ(common::split_at_setext_boundaries("  a\n    b\nT\n====="), (Strings{"a\n    b", "T\n====="}));
    // With CRs, a line ends at its LF less the CR before it, and a run's lines are joined by LF
    // alone; any other CR stays.
    EXPECT_EQ(common::split_at_setext_boundaries("intro\r\nTitle\r\n=====\r\nbody"), (Strings{"intro", "Title\n=====", "body"}));
    EXPECT_EQ(common::split_at_setext_boundaries("a\r\nb\r\n\r\nT\r\n----"), (Strings{"a\nb", "T\n----"}));
    EXPECT_EQ(common::split_at_setext_boundaries("x\r\r\ny\r\nT\r\n====\r\n"), (Strings{"x\r\ny", "T\n===="}));
    EXPECT_EQ(common::split_at_setext_boundaries("a\rb\r\nT\r\n===="), (Strings{"a\rb", "T\n===="}));
}

TEST(ParseTxtBlocks, KindsAndPieces) {
    const std::string text = "# Intro\n\nSome prose here.\n\n- a\n- b\n\n```\nx\n```\n\nA | B\nC | D";
    auto blocks = common::parse_txt_blocks(text);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].text, "# Intro");
    EXPECT_EQ(blocks[0].kind, RecordKind::Heading);
    EXPECT_EQ(blocks[1].kind, RecordKind::ShortDisconnectedParagraph);
    EXPECT_EQ(blocks[2].kind, RecordKind::BulletList);
    EXPECT_EQ(blocks[3].kind, RecordKind::CodeBlock);
    EXPECT_EQ(blocks[4].kind, RecordKind::Table);
    EXPECT_TRUE(common::parse_txt_blocks(" \n\n\t").empty());
}

TEST(ParseTxtBlocks, LongCodeFenceStaysWhole) {
    std::string code = "```\n";
    for (int i = 0; i < 200; ++i) code += "let x = compute(" + std::to_string(i) + ");\n";
    code += "```";
    ASSERT_GT(code.size(), 1200u);
    auto blocks = common::parse_txt_blocks(code);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].text, code);
    EXPECT_EQ(blocks[0].kind, RecordKind::CodeBlock);
}

TEST(ParseTxtBlocks, LongLineIsCutAtSentencesAndEachPieceClassified) {
    std::string sentence = "This sentence is exactly fifty bytes long, really.";
    ASSERT_EQ(sentence.size(), 50u);
    std::string line;
    for (int i = 0; i < 26; ++i) line += (i ? " " : "") + sentence;  // 26 * 51 - 1 = 1325 characters
    auto blocks = common::parse_txt_blocks(line);
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& b : blocks) EXPECT_LE(b.text.size(), 1200u);
    EXPECT_EQ(blocks[0].text.size(), 23u * 51 - 1);  // 1172: one more sentence would pass 1200
    EXPECT_EQ(blocks[0].kind, RecordKind::LongSingleParagraph);
    EXPECT_EQ(blocks[1].text.size(), 3u * 51 - 1);
    EXPECT_EQ(blocks[1].kind, RecordKind::PlainParagraph);
}

TEST(ParseTxtBlocks, PiecesOfALongBlockAreClassifiedAgain) {
    // Lines packed into pieces of at most 1200 characters; the piece holding only list lines
    // comes out as a list of its own.
    std::string text;
    for (int i = 0; i < 20; ++i) text += std::string(70, 'p') + "\n";
    for (int i = 0; i < 5; ++i) text += "- item " + std::to_string(i) + "\n";
    auto blocks = common::parse_txt_blocks(text);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].kind, RecordKind::LongSingleParagraph);
    EXPECT_LE(brevora::unicode::char_count(blocks[0].text), 1199u);
    EXPECT_EQ(blocks[1].text.find("pppp"), 0u);
}

TEST(ParseTxtBlocks, BlankPieceOfALongBlockIsShortProse) {
    // A line of blanks longer than the piece budget left over ends up in a piece of its own.
    std::string text = std::string(700, 'a') + "\n" + std::string(700, ' ') + "\n" + std::string(700, 'b');
    auto blocks = common::parse_txt_blocks(text);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].text, std::string(700, ' '));
    EXPECT_EQ(blocks[1].kind, RecordKind::ShortDisconnectedParagraph);
}

TEST(ParseTxtBlocks, HeadingPieceAfterBlankLineKeepsItsTitle) {
    // The line packing leaves "   \n# Intro" as a piece of its own.
    const std::string text = std::string(1199, 'a') + "\n   \n# Intro";
    auto blocks = common::parse_txt_blocks(text);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].text, "   \n# Intro");
    EXPECT_EQ(blocks[1].kind, RecordKind::Heading);
    EXPECT_EQ(common::extract_heading_text(blocks[1].text), "Intro");
    EXPECT_EQ(common::heading_level_txt(blocks[1].text), 1);
}

// A text without CRs is cut and classified in one walk of its lines: it must give the blocks of
// split_blocks, each of the kind classify_block gives it. The texts are every sequence of a few
// lines that open or close blocks, make or miss setext headings, or turn a block into a table, a
// list or code, joined by one, two or three line feeds.
TEST(ParseTxtBlocks, OneWalkGivesTheBlocksAndKindsOfTheSeparateSteps) {
    const std::string lines[] = {
        "",          " ",         "Title",      "-----",   "  ====  ",  "---",       "a | b",
        "- item",    "1. one",    "git log",    "# Title", "## x",      "```",       "{\"k\": 1}",
        "}",         "NOTES",     "\xC2\xA0x ", "  Body\t", "-- opt::",  "x ---- y",  "|",
    };
    const char* const joins[] = {"\n", "\n\n", "\n\n\n"};
    const size_t n = std::size(lines);
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            for (size_t c = 0; c < n; ++c) {
                for (size_t d = 0; d < n; d += 3) {
                    // The joins vary with the lines, so each pair of lines meets each join.
                    const std::string text = lines[a] + joins[(a + c) % 3] + lines[b] + joins[(b + d / 3) % 3] + lines[c] +
                                             "\n" + lines[d] + (d % 2 ? "\n" : "");
                    const auto blocks = common::parse_txt_blocks(text);
                    const Strings pieces = common::split_blocks(text);
                    ASSERT_EQ(blocks.size(), pieces.size()) << text;
                    for (size_t i = 0; i < pieces.size(); ++i) {
                        ASSERT_EQ(blocks[i].text, pieces[i]) << text;
                        ASSERT_EQ(blocks[i].kind, common::classify_block(pieces[i])) << text;
                    }
                }
            }
        }
    }
}

TEST(ParseTxtBlockRefs, SameBlocksAsCopiesAndViewsOfTheTextWhereTheyCanBe) {
    struct Case {
        std::string text;
        size_t copies;  // blocks that are no stretch of the text
    };
    std::string long_block;
    for (int i = 0; i < 30; ++i) long_block += std::string(60, 'w') + "\n";
    const Case cases[] = {
        {"# Intro\n\nSome prose.\n\n- a\n- b\n\n```\nx\n```\n\nA | B\nC | D", 0},
        {"intro\nTitle\n=====\nbody\n\n  Next  \n  ----\n\ntail", 1},  // the second heading's lines lose white space
        {"A\n----\nB\n====", 0},
        {"one\r\ntwo\r\nTitle\r\n=====\r\n", 2},  // a text with CRs is rebuilt from its lines
        {"lead\n\n" + long_block, 2},              // the pieces of a long block
        {"", 0},
    };
    for (const auto& c : cases) {
        const auto owned = common::parse_txt_blocks(c.text);
        auto refs = common::parse_txt_block_refs(c.text);
        ASSERT_EQ(refs.size(), owned.size()) << c.text;
        size_t copies = 0;
        for (size_t i = 0; i < refs.size(); ++i) {
            EXPECT_EQ(refs[i].text(), owned[i].text) << c.text;
            EXPECT_EQ(refs[i].kind, owned[i].kind) << c.text;
            if (!refs[i].own.empty()) {
                ++copies;
                continue;
            }
            EXPECT_GE(refs[i].view.data(), c.text.data());
            EXPECT_LE(refs[i].view.data() + refs[i].view.size(), c.text.data() + c.text.size());
        }
        EXPECT_EQ(copies, c.copies) << c.text;
        for (auto& r : refs) EXPECT_FALSE(r.take().empty());
    }
}
