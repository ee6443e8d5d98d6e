// The delimited-text reader: records, quoting and the one failure it has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/csv_reader.h"

using brevora::csv_reader::Reader;
using Records = std::vector<std::vector<std::string>>;

namespace {

// All records, or the error text as the last record's only cell, prefixed "!".
Records read_all(std::string_view text, uint8_t delim = ',') {
    Reader r(text, delim);
    Records out;
    for (;;) {
        auto step = r.next();
        if (step == Reader::Step::End) break;
        if (step == Reader::Step::Error) {
            out.push_back({"!" + r.error()});
            break;
        }
        out.emplace_back(r.cells().begin(), r.cells().end());
    }
    return out;
}

}  // namespace

TEST(CsvReader, Dialect) {
    struct Case {
        std::string text;
        Records expected;
    };
    const Case cases[] = {
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        // Empty lines are no records; a line of spaces is one.
        {"\n\na\n\n\r\n  \n", {{"a"}, {"  "}}},
        {"a,\n,", {{"a", ""}, {"", ""}}},
        // Quoted cells: delimiters and line ends inside, doubled quotes.
        {"\"a,b\",\"x\ny\",\"q\"\"q\"", {{"a,b", "x\ny", "q\"q"}}},
        {"\"\"", {{""}}},
        {"\"\"\"\"", {{"\""}}},
        // Text after the closing quote joins the cell; a quote inside an unquoted cell is literal.
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"\"a\"\"b\"c\"d", {{"a\"bc\"d"}}},
        {"ab\"c,d\"", {{"ab\"c", "d\""}}},
        // An open quote runs to the end of the input.
        {"a,\"b\nc,d\n", {{"a", "b\nc,d\n"}}},
        // Cells are never trimmed.
        {" a , b ", {{" a ", " b "}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.text), c.expected) << c.text;
}

TEST(CsvReader, OddDelimiters) {
    struct Case {
        std::string text;
        uint8_t delim;
        Records expected;
    };
    const Case cases[] = {
        {"a\tb,c\n", '\t', {{"a", "b,c"}}},
        {std::string("a\0b", 3), 0, {{"a", "b"}}},
        // A quote as the delimiter is a delimiter everywhere.
        {"a\"b\"\"c", '"', {{"a", "b", "", "c"}}},
        // LF as the delimiter: records end at CR only.
        {"a\nb\rc", '\n', {{"a", "b"}, {"c"}}},
        // A delimiter byte that no UTF-8 character of the text contains.
        {"a\xFF" "b", 0xFF, {{"a", "b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.text, c.delim), c.expected) << c.text;
}

TEST(CsvReader, HighDelimiterCuttingACharacterFails) {
    // "é" is C3 A9: the delimiter 0xC3 leaves a lone A9 in field 2 of record 3, which starts on
    // line 4 (after a CR LF and a quoted line break).
    const std::string text = "x\r\n\"a\nb\"\n1\xC3\xA9\n";
    EXPECT_EQ(read_all(text, ','), (Records{{"x"}, {"a\nb"}, {"1\xC3\xA9"}}));
    const Records r = read_all(text, 0xC3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.back(), (std::vector<std::string>{"!invalid UTF-8 in field 2 of record 3 (line 4)"}));
}

TEST(CsvReader, CellsOutsideScratchPointIntoText) {
    const std::string text = "plain,\"q\"\"q\"";
    Reader r(text, ',');
    ASSERT_EQ(r.next(), Reader::Step::Record);
    EXPECT_TRUE(r.in_text(r.cells()[0]));
    EXPECT_FALSE(r.in_text(r.cells()[1]));
}
