// The reading stage: decoding by name, first data line, delimiter detection and the header vote.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/csv/chunker.h"
#include "formats/csv/reading.h"
#include "codecs/unicode.h"

namespace csv = brevora::csv;

namespace {

// Decoded text, or "!" and the error text.
std::string decode(std::string_view bytes, std::string_view name) {
    auto r = csv::decode_bytes(bytes, name);
    return r ? std::string(r->text()) : "!" + r.error().message;
}

}  // namespace

TEST(CsvDecode, Names) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string utf16le = std::string("\xFF\xFE" "a\0,\0b\0", 8);
    struct Case {
        std::string bytes;
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"a,b", "UTF-8", "a,b"},
        {"a,b", "utf8", "!Unsupported encoding: utf8"},
        {"a,b", "Latin1", "!Unsupported encoding: latin1"},
        {"a,b", "cp1252", "!Unsupported encoding: cp1252"},
        {"a,b", " utf-8", "!Unsupported encoding:  utf-8"},
        {"a,b", "", "!Unsupported encoding: "},
        // One mark under "utf-8", up to two under "auto" and "utf-8-bom".
        {bom + "a", "utf-8", "a"},
        {bom + bom + "a", "utf-8", "\xEF\xBB\xBF" "a"},
        {bom + bom + "a", "auto", "a"},
        {bom + bom + "a", "utf-8-bom", "a"},
        {bom + "a", "latin-1", "a"},
        // A UTF-16 mark switches every name.
        {utf16le, "utf-8", "a,b"},
        {utf16le, "latin-1", "a,b"},
        {utf16le, "windows-1252", "a,b"},
        {utf16le, "auto", "a,b"},
        // Malformed input fails, except under "auto", which decodes it again with line ends made LF.
        {"a\xFF\r\nb", "utf-8", "!Failed to decode CSV bytes as utf-8 without replacement"},
        {"a\xFF\r\nb", "UTF-8-BOM", "!Failed to decode CSV bytes as utf-8-bom without replacement"},
        {"\xFF\xFE" "a", "latin-1", "!Failed to decode CSV bytes as latin-1 without replacement"},
        {std::string("\xFF\xFE\x00\xD8", 4), "windows-1252",
         "!Failed to decode CSV bytes as windows-1252 without replacement"},
        {"x\r\n", "utf-8", "x\r\n"},
        // latin-1 is windows-1252: 0x80 is the euro sign.
        {"\x80\x9F", "latin-1", "\xE2\x82\xAC\xC5\xB8"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, c.name), c.expected) << c.name << " " << c.bytes;
    // Invalid UTF-8 under "auto": decode_text's answer, whatever its guess, with LF line ends.
    const std::string fallback = decode("caf\xE9\r\nx", "auto");
    EXPECT_EQ(fallback.find('\r'), std::string::npos);
    EXPECT_NE(fallback.find("\nx"), std::string::npos);
}

TEST(CsvDecode, MarklessUtf16UnderAuto) {
    // ASCII in UTF-16LE without a mark is valid UTF-8 too; "auto" must not read it as NULs.
    const std::string bytes("n\0a\0m\0e\0,\0a\0g\0e\0\n\0A\0n\0n\0,\0" "3\0" "1\0", 30);
    EXPECT_EQ(decode(bytes, "auto"), "name,age\nAnn,31");
    EXPECT_EQ(decode(bytes, "utf-8"), bytes);
}

TEST(CsvDetect, FirstDataLineAndDelimiter) {
    EXPECT_EQ(csv::first_data_line("\n  \n# exported\n a;b\r\nc"), std::optional<std::string_view>(" a;b\r"));
    EXPECT_EQ(csv::first_data_line("# x\n \t\n"), std::nullopt);
    struct Case {
        std::string line;
        char expected;
    };
    const Case cases[] = {
        {"a;b;c,d", ';'},  {"\"x,y\";c", ';'},    {"a,b|c", ','}, {"a\tb,c", ','},
        {"abc", ','},      {"", ','},             {"a|b|c", '|'}, {"\"a\"\",\"\"b\";c", ';'},
        {"a\tb\tc,d", '\t'},
    };
    for (const auto& c : cases) EXPECT_EQ(csv::detect_delimiter(c.line), c.expected) << c.line;
}

TEST(CsvHeader, LooksNumeric) {
    for (const char* yes : {"$1,200.50", "-\xE2\x82\xAC" "5", "12%", "1,2,3", "1e5", ".5", "5.", "NaN", " 7 ", "-inf",
                            "Infinity", "\xC2\xA3" "3", "+-$1", "1E-3"})
        EXPECT_TRUE(csv::looks_numeric(yes)) << yes;
    for (const char* no : {"$ 5", "5 %", "%", "-", ",", "12a", "", "e5", ".", "1e", "infinit", "0x10"})
        EXPECT_FALSE(csv::looks_numeric(no)) << no;
}

TEST(CsvHeader, Vote) {
    using R = csv::CellRow;
    struct Case {
        const char* what;
        R first;
        std::vector<R> rows;
        bool expected;
    };
    const Case cases[] = {
        {"numeric majority and longer name", {"name", "age"}, {{"Ann", "31"}, {"Bob", "27"}}, true},
        {"lengths equal to the medians", {"a", "b"}, {{"c", "d"}}, false},
        {"all numeric", {"1", "2"}, {{"3", "4"}}, false},
        {"a blank name", {"id", "", "name"}, {{"1", "2", "x"}}, false},
        {"no data rows", {"name"}, {}, false},
        {"votes cancel", {"abc", "x"}, {{"abc", "yy"}}, false},
        {"numeric header over numbers", {"x", "2020"}, {{"ab", "1"}, {"cd", "2"}}, false},
        {"column without values", {"name", "extra"}, {{"Ann"}}, true},
        {"upper median of an even count", {"abc", "n"}, {{"a", "1"}, {"abc", "2"}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(csv::first_row_is_header(c.first, c.rows), c.expected) << c.what;
    // Only the first 20 rows are sampled: 20 rows of "aaaa" then rows of "aaa".
    std::vector<R> rows(20, R{"aaaa"});
    for (int i = 0; i < 30; ++i) rows.push_back(R{"aaa"});
    EXPECT_FALSE(csv::first_row_is_header(R{"bbbb"}, rows));
    EXPECT_TRUE(csv::first_row_is_header(R{"bbb"}, rows));
}

TEST(CsvParse, Rows) {
    auto p = csv::parse_csv_to_rows("a,b\nc,d\n", std::nullopt, "utf-8", true);
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(p->has_header);
    EXPECT_EQ(p->headers, (std::vector<std::string>{"Column 1", "Column 2"}));
    EXPECT_EQ(p->rows, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c", "d"}}));

    // "#" lines are records: this one goes to the vote and wins it. The filter drops blank
    // records only when asked.
    p = csv::parse_csv_to_rows("# note\nname;age\n ; \nAnn;31\n", std::nullopt, "utf-8", true);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->delimiter, ';');
    EXPECT_TRUE(p->has_header);
    EXPECT_EQ(p->headers, (std::vector<std::string>{"# note"}));
    EXPECT_EQ(p->rows.size(), 2u);
    p = csv::parse_csv_to_rows("# note\nname;age\n ; \nAnn;31\n", std::nullopt, "utf-8", false);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->rows.size(), 3u);
    // A blank candidate is kept by the filter (and is no header row).
    p = csv::parse_csv_to_rows(" , \na,b\n", std::nullopt, "utf-8", true);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->rows, (std::vector<std::vector<std::string>>{{" ", " "}, {"a", "b"}}));

    // Width of synthetic names: the candidate and the first 20 rows only.
    std::string text = "a\n";
    for (int i = 0; i < 20; ++i) text += "b,c\n";
    text += "d,e,f\n";
    p = csv::parse_csv_to_rows(text, std::nullopt, "utf-8", true);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->headers.size(), 2u);

    for (const char* blank : {"", "  \n\t\n"}) {
        p = csv::parse_csv_to_rows(blank, std::optional<uint8_t>(';'), "utf-8", true);
        ASSERT_TRUE(p.ok());
        EXPECT_TRUE(p->rows.empty());
        EXPECT_EQ(p->delimiter, ';');
    }
    EXPECT_EQ(csv::normalize_headers({"x", ""}, 4), (std::vector<std::string>{"x", "", "Column 3", "Column 4"}));
    EXPECT_EQ(csv::normalize_headers({"x", "y"}, 1), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(csv::synthetic_headers(0).empty());
}

// A row has content when some cell is more than white space, whatever byte a cell opens with.
TEST(CsvParse, RowContentByItsCells) {
    using Cells = std::vector<std::string_view>;
    const std::string_view spaces[] = {"", " ", "\t", "\r\n", "\x0B\x0C", "\xC2\xA0", "\xE3\x80\x80", " \xE2\x80\x83 "};
    for (std::string_view a : spaces) {
        for (std::string_view b : spaces) EXPECT_FALSE(csv::has_content(Cells{a, b})) << a << "|" << b;
        for (int c = 0; c < 0x80; ++c) {
            const std::string one(1, static_cast<char>(c)), led = std::string(a) + one;
            const bool blank = brevora::unicode::is_blank(one);
            EXPECT_EQ(csv::has_content(Cells{a, one}), !blank) << c;
            EXPECT_EQ(csv::has_content(Cells{led}), !blank) << c;
        }
    }
    EXPECT_TRUE(csv::has_content(Cells{"", "\xC3\xA9"}));
}
