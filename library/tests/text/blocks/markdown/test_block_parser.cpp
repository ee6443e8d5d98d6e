// Decoding Markdown bytes and cutting the text into numbered blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/work_meter.h"
#include "text/blocks/markdown/block_parser.h"
#include "codecs/unicode.h"

namespace c = brevora::text::markdown;
using brevora::text::markdown::MdBlock;
using K = brevora::text::markdown::MdBlockKind;

namespace {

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
    for (const auto& e : v) s += std::to_string(int(e.kind)) + ":[" + e.text + "] ";
    return s;
}

// Each text parses to its blocks, kinds and texts.
void expect_blocks(const std::vector<std::pair<std::string, std::vector<Expect>>>& cases) {
    for (const auto& [text, blocks] : cases) {
        auto got = kinds_and_texts(c::parse_blocks_from(text, 0));
        EXPECT_EQ(got, blocks) << text << "\n got " << describe(got);
    }
}

}  // namespace

TEST(MdDecodeBody, FrontMatter) {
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

TEST(MdDecodeBody, AnyBytesGiveValidUtf8) {
    // Whatever encoding the detector settles on, the text handed to the parser is valid UTF-8.
    auto valid = [](const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > s.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        return true;
    };
    for (std::string bytes : {std::string("a\xff\xfe\x80 b"), std::string("caf\xc3\xa9 \xe2\x82 x"),
                              std::string("\xff\xfe#\x00 \x00A\x00"), std::string("\x80\x80\x80\n\n\xc0\xaf")}) {
        std::string text = c::decode_body(bytes);
        EXPECT_TRUE(valid(text)) << text;
        (void)c::parse_blocks_from(text, 0);
    }
}

TEST(MdParseBlocks, LineRules) {
    struct Case {
        std::string text;
        std::vector<Expect> blocks;
    };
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
        // A longer fence holds lines of fewer backticks; one of at least as many closes it.
        {"````\n```js\nx\n```\n````\ny", {{K::CodeBlock, "````\n```js\nx\n```\n````"}, {K::Paragraph, "y"}}},
        {"````\nx\n``````\ny", {{K::CodeBlock, "````\nx\n``````"}, {K::Paragraph, "y"}}},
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

// Empty lines end blocks, but not inside a fence (kept in the code) and not right after a comment
// closed at the end of its line (the comment vanishes). A marker counts where the line's text
// starts, after any white space, ASCII or not.
TEST(MdParseBlocks, EmptyLinesAndMarkersAfterWhiteSpace) {
    expect_blocks({
        {"\n\n\n# H\n\n\n\ntext\n\n", {{K::Heading, "# H"}, {K::Paragraph, "text"}}},
        {"```\na\n\n\nb\n```\n\nc", {{K::CodeBlock, "```\na\n\n\nb\n```"}, {K::Paragraph, "c"}}},
        {"```\n\n", {{K::CodeBlock, "```"}}},
        {"```\n\nx", {{K::CodeBlock, "```\n\nx"}}},
        {"- a\n\n- b", {{K::List, "- a"}, {K::List, "- b"}}},
        {"| a | b |\n|---|---|\n\nx", {{K::Table, "| a | b |\n|---|---|"}, {K::Paragraph, "x"}}},
        // The empty rest of a comment's closing line is no empty line; the next one is.
        {"one\n<!-- c -->\ntwo\n\nthree", {{K::Paragraph, "one\ntwo"}, {K::Paragraph, "three"}}},
        {"one\n<!-- c\n-->\n\ntwo", {{K::Paragraph, "one"}, {K::Paragraph, "two"}}},
        {"one\n<!-- c -->\n\ntwo", {{K::Paragraph, "one"}, {K::Paragraph, "two"}}},
        // A line of white space only ends blocks as an empty one does.
        {"one\n \t\ntwo", {{K::Paragraph, "one"}, {K::Paragraph, "two"}}},
        {"one\n\xc2\xa0\ntwo", {{K::Paragraph, "one"}, {K::Paragraph, "two"}}},
        // Markers after white space: no-break, ideographic, tab, spaces.
        {"\xc2\xa0- item", {{K::List, "- item"}}},
        {"\xe3\x80\x80# Title", {{K::Heading, "# Title"}}},
        {"\t---\n\ntext", {{K::Paragraph, "text"}}},
        {"\xc2\xa0***", {}},
        {"  ```\n  x\n```", {{K::CodeBlock, "```\n  x\n```"}}},
        {"\xc2\xa0```\ny\n```", {{K::CodeBlock, "```\ny\n```"}}},
        {"  1. one\n  [x] done", {{K::List, "1. one\n  [x] done"}}},
        {"\xc2\xa0| a | b |\n|---|---|", {{K::Table, "| a | b |\n|---|---|"}}},
        // A letter or other byte first: none of the markers' rules apply.
        {"x - y\nz # w\n\xc3\xa9 ```", {{K::Paragraph, "x - y\nz # w\n\xc3\xa9 ```"}}},
        {"+x\n[y\n9z", {{K::Paragraph, "+x\n[y\n9z"}}},
    });
}

// A block's lines join with one line feed between them, each as the rules left it: lines that
// lose nothing (the text as it stands) and lines that lose white space or a carriage return.
TEST(MdParseBlocks, LinesJoinAsTrimmed) {
    expect_blocks({
        {"one\ntwo\nthree", {{K::Paragraph, "one\ntwo\nthree"}}},
        {"one  \n  two\nthree\t", {{K::Paragraph, "one\ntwo\nthree"}}},
        {"one\r\ntwo\r\n", {{K::Paragraph, "one\ntwo"}}},
        {"one\n\xc2\xa0two", {{K::Paragraph, "one\ntwo"}}},
        {"- a\n  b\n- c", {{K::List, "- a\n  b\n- c"}}},
        {"- a \n  b", {{K::List, "- a\n  b"}}},
        {"```\na\n\n  b\n```", {{K::CodeBlock, "```\na\n\n  b\n```"}}},
        {"```\na  \n\n  b\n```", {{K::CodeBlock, "```\na\n\n  b\n```"}}},
        {"| a |\n| b |  \n\nc", {{K::Paragraph, "| a |\n| b |"}, {K::Paragraph, "c"}}},
    });
}

// A "|" anywhere in a line, before or past the first sixteen bytes, at its end or its start, keeps
// a setext underline from making the line a heading and lets the line be a table row; a line
// without one is neither, however the lines around it look.
TEST(MdParseBlocks, BarsAnywhereInALine) {
    for (size_t n = 1; n <= 40; ++n) {
        const std::string lead(n, 'a');
        expect_blocks({
            {lead + " | b\n---", {{K::Paragraph, lead + " | b"}}},
            {lead + "|\n---", {{K::Paragraph, lead + "|"}}},
            {"|" + lead + "\n---", {{K::Paragraph, "|" + lead}}},
            {lead + "x | b\n--- | ---\nc | d", {{K::Table, lead + "x | b\n--- | ---\nc | d"}}},
            {"| " + lead + "x | b |\n| c | d |", {{K::Table, "| " + lead + "x | b |\n| c | d |"}}},
            {lead + "x\n---", {{K::Heading, lead + "x\n---"}}},
            {lead + "x\n| y | z |", {{K::Paragraph, lead + "x"}, {K::Paragraph, "| y | z |"}}},
        });
    }
}

TEST(MdParseBlocks, NumberingFromStartIndex) {
    auto blocks = c::parse_blocks_from("# A\n\nx\n\n- y", 7);
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].index, 7 + i);
}

TEST(MdParseBlocks, LongBlocksAreResplit) {
    // A 3,000-byte paragraph of sentences: several paragraph blocks with consecutive indexes.
    std::string para;
    while (para.size() < 3000) para += "This sentence is part of a long paragraph. ";
    auto blocks = c::parse_blocks_from("# H\n\n" + para, 0);
    ASSERT_GE(blocks.size(), 4u);
    for (size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].kind, K::Paragraph);
        EXPECT_EQ(blocks[i].index, i);
        EXPECT_LE(brevora::unicode::char_count(blocks[i].text), 1200u);
    }

    // A long table repeats its header and delimiter rows in every piece.
    std::string table = "| h1 | h2 |\n|----|----|\n";
    for (int r = 0; r < 100; ++r) table += "| row " + std::to_string(r) + " | some cell text here |\n";
    auto tb = c::parse_blocks_from(table, 0);
    ASSERT_GE(tb.size(), 2u);
    for (const auto& b : tb) {
        EXPECT_EQ(b.kind, K::Table);
        EXPECT_TRUE(b.text.starts_with("| h1 | h2 |\n|----|----|\n| row ")) << b.text.substr(0, 40);
    }

    // A code block is cut at lines without a header; one enormous line stays whole.
    std::string huge(50000, 'x');
    auto cb = c::parse_blocks_from("```\n" + huge + "\n```", 0);
    ASSERT_EQ(cb.size(), 3u);
    EXPECT_EQ(cb[0].text, "```");
    EXPECT_EQ(cb[1].text, huge);
    EXPECT_EQ(cb[2].text, "```");
}

TEST(MdParseBlocks, EnormousProseLineIsCutToSize) {
    std::string line;
    while (line.size() < 200000) line += "word ";
    auto blocks = c::parse_blocks_from(line, 0);
    ASSERT_GT(blocks.size(), 100u);
    size_t total = 0;
    for (const auto& b : blocks) {
        EXPECT_LE(brevora::unicode::char_count(b.text), 1200u);
        total += b.text.size();
    }
    EXPECT_GT(total, 190000u);
}

// One parser over text after text gives each the blocks a parse of its own gives, whatever the
// text before it left unfinished: an open fence, a list, a table, a paragraph, a comment.
TEST(MdParseBlocks, ParserReusedAcrossTexts) {
    const std::string texts[] = {
        "```py\nopen fence",
        "- item\n  wrapped",
        "| a | b |\n|---|---|\n| 1 | 2 |",
        "para line one\nline two",
        "Title\n=====\n\ntext after",
        "<!-- never closed\nstill text",
        "<!-- closed --> rest\n\n# Heading",
        "",
        "   \n\n",
        "```\ncode\n```\n- a\n| x | y |\n" + std::string(1500, 'w'),
        "last",
    };
    c::BlockParser parser;
    uint64_t next = 7;
    std::vector<MdBlock> reused;
    std::vector<MdBlock> separate;
    for (const auto& text : texts) {
        const size_t before = reused.size();
        parser.parse_into(text, next, reused);
        c::parse_blocks_into(text, next, separate);
        EXPECT_EQ(reused, separate) << text;
        next += reused.size() - before;
    }
}

TEST(MdParseBlocks, WrappedListItems) {
    struct Case {
        std::string text;
        std::vector<Expect> blocks;
    };
    const Case cases[] = {
        // A wrapped item keeps its tail; the paragraph after the blank line stands alone.
        {"* `position` {integer} The location where to begin reading data\n"
         "  from the file. If null, data is read from the current position.\n\nReads data from the file.",
         {{K::List, "* `position` {integer} The location where to begin reading data\n"
                    "  from the file. If null, data is read from the current position."},
          {K::Paragraph, "Reads data from the file."}}},
        // Any indent continues the item, tabs and a single space included, and keeps its indentation.
        {"- a\n b\n\tc\n      d", {{K::List, "- a\n b\n\tc\n      d"}}},
        {"1. one\n   wrapped one\n2. two\n   wrapped two", {{K::List, "1. one\n   wrapped one\n2. two\n   wrapped two"}}},
        // Nested items and their wrapped lines form one list.
        {"- a\n  - b\n    wrapped b\n  wrapped a\n- c", {{K::List, "- a\n  - b\n    wrapped b\n  wrapped a\n- c"}}},
        // A line at column 0 and a blank line still end the list.
        {"- a\nb", {{K::List, "- a"}, {K::Paragraph, "b"}}},
        {"- a\n  wrapped\nafter", {{K::List, "- a\n  wrapped"}, {K::Paragraph, "after"}}},
        {"- a\n\n  b", {{K::List, "- a"}, {K::Paragraph, "b"}}},
        // A list at the end of the text, its last line wrapped, without a final line break.
        {"text\n\n- a\n  tail", {{K::Paragraph, "text"}, {K::List, "- a\n  tail"}}},
        // An indented line that is itself a row, heading, rule or fence is not item text.
        {"- a\n  x | y", {{K::List, "- a"}, {K::Paragraph, "x | y"}}},
        {"- a\n  # H", {{K::List, "- a"}, {K::Heading, "# H"}}},
        {"- a\n  ***\n  b", {{K::List, "- a"}, {K::Paragraph, "b"}}},
        {"- a\n  ```\n  code\n  ```", {{K::List, "- a"}, {K::CodeBlock, "```\n  code\n  ```"}}},
        // Without a list before it an indented line is paragraph text, as before.
        {"para\n  indented", {{K::Paragraph, "para\nindented"}}},
        {"  indented first", {{K::Paragraph, "indented first"}}},
        // A table row ends the list; an indented line after the table is not item text.
        {"- a\n| x | y |\n| 1 | 2 |\n  z", {{K::List, "- a"}, {K::Table, "| x | y |\n| 1 | 2 |"}, {K::Paragraph, "z"}}},
    };
    for (const auto& k : cases) {
        auto got = kinds_and_texts(c::parse_blocks_from(k.text, 0));
        EXPECT_EQ(got, k.blocks) << k.text << "\n got " << describe(got);
    }
}

TEST(MdParseBlocks, HtmlCommentsAtLineStart) {
    struct Case {
        std::string text;
        std::vector<Expect> blocks;
    };
    const Case cases[] = {
        {"<!-- badges -->\n# Title\n\ntext", {{K::Heading, "# Title"}, {K::Paragraph, "text"}}},
        // A comment between two lines vanishes; the lines stay one paragraph.
        {"a\n<!-- note -->\nb", {{K::Paragraph, "a\nb"}}},
        // Spanning lines, blank lines and list-looking lines inside included.
        {"## fs.read\n<!-- YAML\nadded: v0.0.2\n\nchanges:\n  - version: v10\n-->\n\n* `fd` {integer}",
         {{K::Heading, "## fs.read"}, {K::List, "* `fd` {integer}"}}},
        // Text after "-->" on the closing line is read as a line.
        {"<!-- a --> after", {{K::Paragraph, "after"}}},
        {"<!-- a\nb -->tail\nmore", {{K::Paragraph, "tail\nmore"}}},
        {"<!-- a --><!-- b --> c", {{K::Paragraph, "c"}}},
        {"<!-- x -->```\ncode\n```", {{K::CodeBlock, "```\ncode\n```"}}},
        {"<!-- x --># H", {{K::Heading, "# H"}}},
        {"  <!-- indented -->\ntext", {{K::Paragraph, "text"}}},
        // A comment closes only after its four opening characters.
        {"<!-->\ntext\n-->\nafter", {{K::Paragraph, "after"}}},
        // A fence line inside a comment opens nothing.
        {"<!--\n```\n-->\ntext", {{K::Paragraph, "text"}}},
        // A list goes on across a comment line.
        {"- a\n<!-- c -->\n  b", {{K::List, "- a\n  b"}}},
        {"only <!-- c -->\n<!-- d -->", {{K::Paragraph, "only <!-- c -->"}}},
        // Unclosed: kept as text, nothing after it is dropped.
        {"<!-- open\n\ntext", {{K::Paragraph, "<!-- open"}, {K::Paragraph, "text"}}},
        {"<!-- a -->\n<!-- open\nb", {{K::Paragraph, "<!-- open\nb"}}},
        // Inside a fence and inline in a paragraph a comment is text.
        {"```\n<!-- kept -->\n```", {{K::CodeBlock, "```\n<!-- kept -->\n```"}}},
        {"text <!-- inline --> more", {{K::Paragraph, "text <!-- inline --> more"}}},
        {"<!-- only -->", {}},
        {"<!--\n\n-->\n\n", {}},
    };
    for (const auto& k : cases) {
        auto got = kinds_and_texts(c::parse_blocks_from(k.text, 0));
        EXPECT_EQ(got, k.blocks) << k.text << "\n got " << describe(got);
    }
}

TEST(MdParseBlocks, ManyUnclosedCommentOpenersStayLinear) {
    // Every line opens a comment that never closes: each is text, and the search is made once.
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "<!-- x\n";
    const uint64_t before = brevora::work_meter::steps();
    auto blocks = c::parse_blocks_from(text, 0);
    const uint64_t searched = brevora::work_meter::steps() - before;
    ASSERT_FALSE(blocks.empty());
    EXPECT_TRUE(blocks.front().text.starts_with("<!-- x\n<!-- x"));
    // A search from every opener would read about 35 billion bytes.
    EXPECT_LE(searched, text.size()) << "quadratic search for the comment's end";
}
