// The delimited-text reader: records, quoting and the one failure it has.
#include <gtest/gtest.h>

#include <random>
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

// Written tables read back cell for cell, with cells of every length from 0 to 40 so that cells,
// delimiters and line ends fall at every offset of a 16-byte block, in the last bytes of the
// text and in texts shorter than a block; some cells quoted, holding delimiters, line ends and
// doubled quotes.
TEST(CsvReader, WrittenTablesReadBack) {
    std::mt19937 rng(11);
    const std::string alphabet = "abc xyz.-";
    const char* ends[] = {"\n", "\r\n", "\r"};
    for (uint8_t delim : {uint8_t{','}, uint8_t{'\t'}, uint8_t{';'}}) {
        for (int t = 0; t < 400; ++t) {
            Records expected;
            std::string text;
            const size_t rows = 1 + rng() % 6;
            for (size_t r = 0; r < rows; ++r) {
                std::vector<std::string> row;
                bool quoted = false;
                const size_t cells = 1 + rng() % 8;
                for (size_t c = 0; c < cells; ++c) {
                    std::string cell(rng() % (t < 200 ? 6 : 41), 'a');
                    for (char& ch : cell) ch = alphabet[rng() % alphabet.size()];
                    quoted = rng() % 5 == 0;
                    if (quoted && !cell.empty()) cell[rng() % cell.size()] = "\"\n,\t;"[rng() % 5];
                    if (c > 0) text += static_cast<char>(delim);
                    if (quoted) {
                        text += '"';
                        for (char ch : cell) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                        text += '"';
                    } else {
                        text += cell;
                    }
                    row.push_back(cell);
                }
                // A record of one empty unquoted cell is an empty line, which is no record.
                if (row.size() == 1 && row[0].empty() && !quoted) text += "\"\"";
                expected.push_back(row);
                if (r + 1 < rows || rng() % 2) text += ends[rng() % 3];
            }
            ASSERT_EQ(read_all(text, delim), expected) << text;
        }
    }
}

// Short cells end in the block of sixteen bytes the cell before ended in, and a quoted cell may
// end inside it, past it, or hold its delimiters and line ends: the same records at every shift.
TEST(CsvReader, ShortCellsAroundQuotedOnesAtEveryShift) {
    const std::string body = "a,,b,\"c,d\",e,\"\",f,\"g\nh\"\"i\",j,\"" + std::string(20, 'k') + "\",l\r\nm,n\ro,p";
    const Records tail = {{"a", "", "b", "c,d", "e", "", "f", "g\nh\"i", "j", std::string(20, 'k'), "l"},
                          {"m", "n"},
                          {"o", "p"}};
    for (size_t shift = 0; shift < 32; ++shift) {
        const std::string lead(shift, 'x');
        Records expected = tail;
        expected.front().front() = lead + "a";
        ASSERT_EQ(read_all(lead + body), expected) << shift;
        expected.back().back() = "p;";
        ASSERT_EQ(read_all(lead + body + ";"), expected) << shift;
    }
}
