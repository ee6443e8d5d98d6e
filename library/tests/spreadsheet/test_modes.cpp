// Table regions, OpenDocument range addresses, semantic runs and print-area references.
#include <gtest/gtest.h>

#include "formats/spreadsheet/modes.h"

namespace brevora::spreadsheet {
namespace {

using spreadsheet::CellGrid;
using reader::CellValue;
using reader::GridBuilder;

// Builds a grid from literal rows, with `top` and `left` shifting every cell. An empty string
// leaves the cell unset, while "~" stores a text cell whose value is empty; region detection
// treats the two differently.
CellGrid text_grid(const std::vector<std::vector<std::string>>& rows, uint32_t top = 0, uint32_t left = 0) {
    GridBuilder b(nullptr, 1000);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& s = rows[r][c];
            const uint32_t rr = top + static_cast<uint32_t>(r), cc = left + static_cast<uint32_t>(c);
            if (s.empty()) continue;
            if (s == "~") b.add_text(rr, cc, reader::CellKind::Text, "");
            else b.add_text(rr, cc, reader::CellKind::Text, s);
        }
    CellGrid g;
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(b.build(g));
    return g;
}

// Flattens the regions to start row, end row, start column, end column, so that a whole result
// compares in one step. Both ends are inclusive.
std::vector<std::array<uint64_t, 4>> bounds(const std::vector<spreadsheet::DataRegion>& rs) {
    std::vector<std::array<uint64_t, 4>> out;
    for (const auto& r : rs) out.push_back({r.start_row, r.end_row, r.start_col, r.end_col});
    return out;
}

TEST(XlsxRegions, BlocksOfFilledRows) {
    // Rows 0-2 filled, 3 and 4 empty, 5 filled; a row holding only an empty string keeps a block open.
    const CellGrid g = text_grid({{"a"}, {"", "", "b", "c"}, {"", "d", "", "", "", "e"}, {}, {}, {"~"}});
    // The columns of a block are the union over its rows: "a" in column 0 and "e" in column 5 give
    // 0 to 5, and gaps between columns do not split it.
    EXPECT_EQ(bounds(spreadsheet::detect_contiguous_regions(g)),
              (std::vector<std::array<uint64_t, 4>>{{0, 2, 0, 5}, {5, 5, 0, 0}}));
    // The grid's origin is added back.
    const CellGrid shifted = text_grid({{"a", "b"}}, 4, 2);
    EXPECT_EQ(bounds(spreadsheet::detect_contiguous_regions(shifted)), (std::vector<std::array<uint64_t, 4>>{{4, 4, 2, 3}}));
    EXPECT_TRUE(spreadsheet::detect_contiguous_regions(text_grid({})).empty());
}

TEST(XlsxRegions, OdsAddressSheets) {
    // The sheet name ends at the first dot outside quotes, so 'My.Sheet' stays whole. A leading $
    // is removed and a doubled quote becomes one. With no dot the whole text is the name, and with
    // an unclosed quote everything after it is.
    const std::pair<const char*, const char*> cases[] = {
        {"$Sheet1.$A$1", "Sheet1"},
        {"$'Q1 Data'.$B$2:.$D$9", "Q1 Data"},
        {"$'My.Sheet'.$A$1", "My.Sheet"},
        {"'It''s'.A1", "It's"},
        {"Plain", "Plain"},
        {"'open.A1", "open.A1"},
    };
    for (const auto& [address, sheet] : cases) EXPECT_EQ(spreadsheet::ods_address_sheet(address), sheet) << address;
}

TEST(XlsxRegions, OdsNamedRangesOnASheet) {
    // "Base" has no cell range and the first corner of "Bad" lacks a row, so both are skipped. The
    // document breaks off at the end, but the ranges read before that are kept.
    const std::string content =
        "<office:document-content xmlns:table='t'><table:named-expressions>"
        "<table:named-range table:name='Sales' table:cell-range-address=\"$'Q1 Data'.$B$2:.$D$9\"/>"
        "<table:named-range table:name='Back' table:cell-range-address='$S.$D$9:.$B$2'/>"
        "<table:named-range table:name='Base' table:base-cell-address='$S.$A$1'/>"
        "<table:named-range table:name='Cell' table:cell-range-address='$S.$C$3'/>"
        "<table:named-range table:name='Bad' table:cell-range-address='$S.$A:.$B$2'/>"
        "</table:named-expressions><broken";
    const auto q1 = spreadsheet::get_ods_named_ranges_for_sheet(content, "Q1 Data");
    ASSERT_EQ(q1.size(), 1u);
    EXPECT_EQ((std::array<uint64_t, 4>{q1[0].start_row, q1[0].end_row, q1[0].start_col, q1[0].end_col}),
              (std::array<uint64_t, 4>{1, 8, 1, 3}));
    const auto s = spreadsheet::get_ods_named_ranges_for_sheet(content, "S");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "Back");
    // The corners of "Back" are given in reverse, $D$9 to $B$2, and come out ordered: rows 1 to 8
    // and columns 1 to 3, counted from 0. A single-cell address such as that of "Cell" is a valid
    // range too.
    EXPECT_EQ((std::array<uint64_t, 4>{s[0].start_row, s[0].end_row, s[0].start_col, s[0].end_col}),
              (std::array<uint64_t, 4>{1, 8, 1, 3}));
    EXPECT_EQ(s[1].name, "Cell");
}

TEST(XlsxRegions, ReservedRangesNameNothing) {
    std::vector<table_region::TableInfo> tables(2);
    tables[0].end_row = tables[0].end_col = 1;
    tables[1].start_row = tables[1].end_row = 5;
    // Print_Area and _x cover both tables and come first, yet neither gives a name. Print_Area1 is
    // an ordinary name, so the match is not by prefix. It ends at row 2 and cannot reach the
    // second table at row 5, which takes its name from Wide.
    std::vector<spreadsheet::OdsNamedRange> ranges = {{"Print_Area", 0, 9, 0, 9}, {"_x", 0, 9, 0, 9},
                                                 {"Print_Area1", 0, 2, 0, 2}, {"Wide", 0, 9, 0, 9}};
    table_region::apply_ods_names(tables, ranges);
    EXPECT_EQ(tables[0].name, "Print_Area1");
    EXPECT_EQ(tables[1].name, "Wide");
    EXPECT_TRUE(tables[1].is_named_table);
}

TEST(XlsxRegions, TablePartReading) {
    // `name` wins over displayName, the reversed reference B5:A1 is put in order, and a column
    // without a name gets one from its position counted from 1, here "Column 2".
    auto t = table_region::read_table_part(
        "xl/tables/t.xml", "<table name='N' displayName='D' ref='B5:A1'><tableColumn name='x'/><tableColumn/></table>");
    // The result has two layers: the outer one tells whether reading succeeded, the inner one
    // whether there is a table.
    ASSERT_TRUE(t && *t);
    EXPECT_EQ((*t)->name, "N");
    EXPECT_EQ((*t)->column_names, (std::vector<std::string>{"x", "Column 2"}));
    EXPECT_EQ((std::array<uint64_t, 4>{(*t)->start_row, (*t)->end_row, (*t)->start_col, (*t)->end_col}),
              (std::array<uint64_t, 4>{0, 4, 0, 1}));
    // A .bin part is a success without a table, even with this cut-off content, whereas malformed
    // XML in an .xml part is an error.
    auto bin = table_region::read_table_part("xl/tables/t.bin", "<table ref=");
    ASSERT_TRUE(bin);
    EXPECT_FALSE(*bin);
    auto bad = table_region::read_table_part("xl/tables/t.xml", "<table ref='A1:B2'><x></table>");
    ASSERT_FALSE(bad);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the parser's own wording open.
    EXPECT_EQ(bad.error().message.rfind("Failed to parse table XML: ", 0), 0u);
}

TEST(XlsxSemantic, RunsCountCharacters) {
    // Repeats a string rather than a char, so that a letter of several UTF-8 bytes can be used and
    // still count as one character.
    auto line = [](size_t n, const char* ch) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += ch;
        return s;
    };
    // 40 lines of 50 characters: 29 fit (1,478), a 30th would make 1,529.
    std::vector<semantic::Line> lines(40, semantic::Line{0, line(50, "x")});
    const auto runs = semantic::split_runs(lines);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::pair<size_t, size_t>{0, 29}));
    // Two lines of 700 Cyrillic letters (2,802 bytes) stay one run; exactly 1,500 fits.
    EXPECT_EQ(semantic::split_runs({{0, line(700, "Ж")}, {1, line(700, "Ж")}}).size(), 1u);
    // The newline between lines counts: 750 + 1 + 749 is exactly 1,500 and fits, while one more
    // letter in the next check makes 1,501 and splits.
    EXPECT_EQ(semantic::split_runs({{0, line(750, "a")}, {1, line(749, "a")}}).size(), 1u);
    EXPECT_EQ(semantic::split_runs({{0, line(750, "a")}, {1, line(750, "a")}}).size(), 2u);
    // A line over the limit is not cut; it becomes a run of its own and the next line starts
    // another.
    EXPECT_EQ(semantic::split_runs({{0, line(1600, "a")}, {1, "b"}}).size(), 2u);
    EXPECT_EQ(semantic::join_run({{0, "a"}, {1, "b"}, {2, "c"}}, {1, 3}), "b\nc");
}

TEST(XlsxPageAware, AreaReferences) {
    // The order here is start row, start column, end row, end column, unlike in bounds(). Row 19
    // and column 3, counted from 0, become D20.
    EXPECT_EQ(page_aware::area_ref({0, 0, 19, 3}), "A1:D20");
    EXPECT_EQ(page_aware::area_ref({0, 25, 0, 26}), "Z1:AA1");
    // There are 26 one-letter and 676 two-letter columns, so index 702 is the first with three
    // letters. Index 16383 is XFD, the last column of an XLSX sheet.
    EXPECT_EQ(page_aware::area_ref({0, 702, 0, 16383}), "AAA1:XFD1");
}

}  // namespace
}  // namespace brevora::spreadsheet
