// Cell text, header rows, row lines, line packing and reference parsing of the spreadsheet modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "formats/spreadsheet/workbook.h"
#include "formats/spreadsheet/reader/number_format.h"

namespace brevora::spreadsheet {
namespace {

using spreadsheet::CellGrid;
using reader::CellValue;
using reader::GridBuilder;

// Fractions are rounded to fifteen significant digits, so 0.30000000000000004 gives 0.3. Whole
// numbers in the signed 64-bit range keep every digit, as -9223372036854775808 does, but 2^63 lies
// just outside and is rounded to 9223372036854780000. No exponent is written, negative zero loses
// its sign, and infinity and NaN give empty text.
TEST(XlsxCellText, FloatRule) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1.0000000000000002, "1"},
        {0.0000001, "0.0000001"},
        {123456.789, "123456.789"},
        {12345678901234.567, "12345678901234.6"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000"},
        {9.3e18, "9300000000000000000"},
        {9223372036854775808.0, "9223372036854780000"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854774784.0, "9223372036854774784"},
        {7.0, "7"},
        {7.5, "7.5"},
        {0.1 + 0.7, "0.8"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), ""},
        {std::nan(""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheet::float_text(c.v), c.text) << c.v;
    // Even here the digits are written out: a 1 and 300 zeros, not the longer exact value of the
    // binary double.
    EXPECT_EQ(spreadsheet::float_text(1e300), "1" + std::string(300, '0'));
}

// Serial 60 stands for 29 February 1900, a day that never existed, and shows as the 28th just like
// 59, so that 61 lands on 1 March. The fraction is the time of day: 0.000005 of 86400 seconds is
// 0.432 s, shown as milliseconds only when there are some. Years past 9999 get a plus sign.
TEST(XlsxCellText, DateTimeRule) {
    struct Case {
        double serial;
        bool is1904;
        const char* text;
    };
    const Case cases[] = {
        {45306.5, false, "2024-01-15 12:00:00"},   {45306, false, "2024-01-15 00:00:00"},
        {45306.000005, false, "2024-01-15 00:00:00.432"}, {0, false, "1899-12-31 00:00:00"},
        {1, false, "1900-01-01 00:00:00"},         {59, false, "1900-02-28 00:00:00"},
        {60, false, "1900-02-28 00:00:00"},        {61, false, "1900-03-01 00:00:00"},
        {0, true, "1904-01-01 00:00:00"},          {2958466, false, "+10000-01-01 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheet::date_time_text(c.serial, c.is1904), c.text) << c.serial;
    // No calendar form: the stored number, unrounded.
    EXPECT_EQ(spreadsheet::date_time_text(1e300, false), "1" + std::string(300, '0'));
    // Too many days for a calendar date, so the serial comes back as a plain number here as well.
    EXPECT_EQ(spreadsheet::date_time_text(1.5e15, false), "1500000000000000");
}

TEST(XlsxCellText, CellRefs) {
    using P = std::pair<uint64_t, uint64_t>;
    // Results are row first, then column, both counted from 0, so b3 is row 2, column 1 and letter
    // case does not matter.
    EXPECT_EQ(spreadsheet::parse_cell_ref("A1"), P(0, 0));
    EXPECT_EQ(spreadsheet::parse_cell_ref("b3"), P(2, 1));
    EXPECT_EQ(spreadsheet::parse_cell_ref("AA10"), P(9, 26));
    EXPECT_EQ(spreadsheet::parse_cell_ref("XFD1048576"), P(1048575, 16383));
    EXPECT_EQ(spreadsheet::parse_cell_ref("A+5"), P(4, 0));
    // Row 0 is taken as the first row instead of wrapping below zero; the ODS parser further down
    // refuses it.
    EXPECT_EQ(spreadsheet::parse_cell_ref("A0"), P(0, 0));
    // Columns past XFD stop at 16384, one more than the last valid index 16383, so a caller can
    // still tell them from real ones. Fourteen letters would overflow 64 bits if they were simply
    // added up.
    EXPECT_EQ(spreadsheet::parse_cell_ref("XFE1"), P(0, 16384));
    EXPECT_EQ(spreadsheet::parse_cell_ref("ZZZZZZZZZZZZZZ1"), P(0, 16384));
    // Unlike the column, a row number too large for 64 bits is refused rather than held at a
    // limit. Dollar signs and sheet names are accepted only by the ODS parser.
    for (const char* bad : {"$A$1", "1", "A", "A1B", "A-5", "A 1", "A+", "A-", "Sheet1.A1", "A99999999999999999999"})
        EXPECT_FALSE(spreadsheet::parse_cell_ref(bad)) << bad;

    using R = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>;
    // The corners are put in order whichever way they were written: first row, first column, last
    // row, last column.
    EXPECT_EQ(spreadsheet::parse_range_ref("B5:A1"), R(0, 0, 4, 1));
    EXPECT_EQ(spreadsheet::parse_range_ref("a1:b2"), R(0, 0, 1, 1));
    // A range refuses a corner outside the sheet, although parse_cell_ref alone accepts XFE1. Row
    // 1048577 is one past the last.
    for (const char* bad : {"A1", "A1:B2:C3", "A1:XFE1", "A1:A1048577", "A1:"})
        EXPECT_FALSE(spreadsheet::parse_range_ref(bad)) << bad;

    EXPECT_EQ(spreadsheet::parse_ods_cell_ref("Sheet1.A1"), P(0, 0));
    EXPECT_EQ(spreadsheet::parse_ods_cell_ref("$Sheet1.$B$3"), P(2, 1));
    EXPECT_EQ(spreadsheet::parse_ods_cell_ref("C7"), P(6, 2));
    // The dot inside the quoted sheet name must not be taken for the one that separates sheet and
    // cell.
    EXPECT_EQ(spreadsheet::parse_ods_cell_ref("$'My.Sheet'.$A$1"), P(0, 0));
    for (const char* bad : {"Sheet1.A0", "Sheet1.$A", "Sheet1.1", "A+", ""}) EXPECT_FALSE(spreadsheet::parse_ods_cell_ref(bad)) << bad;
}

TEST(XlsxCellText, SplitContentLines) {
    // Counting one break between lines, the first two take 4 + 1 + 4 = 9 of the 10 characters;
    // "cc" would bring that to 12 and so starts a new part.
    auto parts = spreadsheet::split_content_lines({"aaaa", "bbbb", "cc"}, 10);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (std::vector<std::string>{"aaaa", "bbbb"}));
    EXPECT_EQ(parts[1], (std::vector<std::string>{"cc"}));
    // A line longer than the limit is kept whole in a part of its own, not cut: two parts, where
    // cutting "ab" would give three.
    auto tiny = spreadsheet::split_content_lines({"ab", "c"}, 1);
    EXPECT_EQ(tiny.size(), 2u);
    EXPECT_TRUE(spreadsheet::split_content_lines({}, 5).empty());
}

// A grid from rows of cells given as texts ("" empty, "#n" number n, "?b" boolean).
CellGrid grid_of(const std::vector<std::vector<std::string>>& rows, uint32_t top = 0, uint32_t left = 0) {
    GridBuilder b(nullptr, 1000);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& s = rows[r][c];
            const uint32_t rr = top + static_cast<uint32_t>(r), cc = left + static_cast<uint32_t>(c);
            // An empty string adds no cell at all, so it leaves a gap, and at the outer edge it
            // does not widen the grid.
            if (s.empty()) continue;
            // "~" stores a text cell whose text is empty, which header detection treats
            // differently from a missing cell.
            if (s == "~") b.add_text(rr, cc, reader::CellKind::Text, "");
            else if (s[0] == '#') b.add(rr, cc, CellValue::number(std::stod(s.substr(1))));
            else if (s[0] == '?') b.add(rr, cc, CellValue::boolean(s == "?true"));
            else b.add_text(rr, cc, reader::CellKind::Text, s);
        }
    CellGrid g;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // must return a grid. An empty list of rows has to build too.
    EXPECT_TRUE(b.build(g));
    return g;
}

// A leading number is allowed when text follows it, as in 2024, a, b. A number after text, a
// boolean, or numbers alone rule the row out, while a text cell with empty text still counts as
// text. Only the first row matters: the 4 below Name and Qty changes nothing.
TEST(XlsxCellText, HeaderDetection) {
    struct Case {
        std::vector<std::vector<std::string>> rows;
        bool header;
    };
    const Case cases[] = {
        {{{"Name", "Qty"}, {"Bolt", "#4"}}, true},
        {{{"#2024", "a", "b"}}, true},
        {{{"#1.5", "a"}}, true},
        {{{"#1"}}, false},
        {{{"a", "#1"}}, false},
        {{{"?true", "a"}}, false},
        {{{"~", "a"}}, true},
        {{{"#1", "#2"}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheet::detect_header_row(grid_of(c.rows)).first, c.header);
    // A grid without rows has no header and must not be indexed.
    EXPECT_EQ(spreadsheet::detect_header_row(grid_of({})), std::make_pair(false, size_t{0}));
}

TEST(XlsxCellText, HeaderNamesAndLines) {
    CellGrid g = grid_of({{" Name ", "  ", "Qty"}, {"Bolt", "", "#4"}});
    auto header = spreadsheet::detect_header_row(g);
    auto names = spreadsheet::header_names(g, header);
    // Names keep their outer spaces; only a blank one is replaced, by its column number counted
    // from 1.
    EXPECT_EQ(names, (std::vector<std::string>{" Name ", "Column 2", "Qty"}));
    std::string kv, values;
    spreadsheet::serialize_row_kv(g, names, g.row(1), kv);
    // The empty cell keeps its name and separator, so each row line lists the same columns.
    EXPECT_EQ(kv, " Name : Bolt | Column 2:  | Qty: 4");
    // The row has three cells and the asked width is 4, so one empty field is added at the end.
    spreadsheet::serialize_row_values(g, g.row(1), 4, values);
    EXPECT_EQ(values, "Bolt |  | 4 | ");
    // A header row alone is also the first data row.
    CellGrid only = grid_of({{"Name", "Qty"}});
    EXPECT_EQ(spreadsheet::first_data_position(only, spreadsheet::detect_header_row(only), true), 0u);
    // Here a data row follows the header, so the data begins at position 1.
    EXPECT_EQ(spreadsheet::first_data_position(g, header, true), 1u);
}

TEST(XlsxGrid, SparseRowsAndOrigin) {
    // The grid is the box around its cells: rows 4 to 7 and columns 2 to 3 give a height of 4 and
    // a width of 2. The lower row is added first, so the origin cannot simply be taken from the
    // first cell.
    GridBuilder b(nullptr, 100);
    b.add(7, 3, CellValue::number(2));
    b.add(4, 2, CellValue::number(1));
    b.add(4, 2, CellValue::number(9));  // a later duplicate wins
    CellGrid g;
    ASSERT_TRUE(b.build(g));
    EXPECT_EQ(g.origin_row, 4u);
    EXPECT_EQ(g.origin_col, 2u);
    EXPECT_EQ(g.height(), 4u);
    EXPECT_EQ(g.width(), 2u);
    // Row positions count from the origin, so sheet rows 4 and 7 are 0 and 3; the empty rows
    // between them take no storage.
    EXPECT_EQ(g.stored_rows(), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(g.row(0).at(0).f, 9);
    EXPECT_TRUE(g.row_empty(1));
    // The only cell of this row is in the second column, and the gap before it is stored as an
    // empty cell.
    EXPECT_EQ(g.row(3).size, 2u);

    // Two far cells store two rows, not a million.
    GridBuilder far(nullptr, 100);
    far.add(0, 0, CellValue::number(1));
    far.add(1048575, 0, CellValue::number(2));
    // Builds into a grid that already holds the earlier cells, which must be replaced.
    ASSERT_TRUE(far.build(g));
    EXPECT_EQ(g.height(), 1048576u);
    EXPECT_EQ(g.stored_cells(), 2u);

    // Stored cells past the cap fail the build.
    GridBuilder wide(nullptr, 100);
    // Gaps within a row are stored, unlike gaps between rows: these two cells need 16384 places
    // against a cap of 100.
    wide.add(0, 0, CellValue::number(1));
    wide.add(0, 16383, CellValue::number(2));
    EXPECT_FALSE(wide.build(g));
}

// Cells given in any order build the grid a plain map of places gives (the later of two at one
// place wins): in writers' order, rows starting at different columns, out of order from some cell
// on, with text cells on both sides of that cell, and a few cells far apart.
TEST(XlsxGrid, CellsInAnyOrderMakeOneGrid) {
    struct Cell {
        uint32_t row, col;
        double v;  // a text cell "t<v>" when negative
    };
    // The second case finds its leftmost column, 1, only after a row that starts at 3. In the
    // third, order breaks at row 1 after row 3, and in the fourth the same place is given twice in
    // a row. The last needs 20001 + 30001 + 2 = 50004 places, gaps included, and so stays under
    // the cap used below.
    const std::vector<std::vector<Cell>> cases = {
        {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, -4}},
        {{2, 3, 1}, {2, 5, 2}, {4, 1, -3}, {4, 2, 4}, {9, 7, 5}},
        {{0, 2, 1}, {0, 4, -2}, {3, 2, 3}, {1, 0, 4}, {1, 1, -5}, {2, 9, 6}},
        {{0, 0, 1}, {0, 1, 2}, {0, 1, 3}, {0, 2, -4}},
        {{5, 5, -1}, {5, 4, 2}, {5, 6, 3}, {0, 0, 4}},
        {{1, 1, 1}, {1, 2, 2}, {1, 3, -3}},
        {{0, 0, 1}, {0, 20000, 2}, {1, 5, -3}, {1, 30000, 4}, {2, 1, 5}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        GridBuilder b(nullptr, 100000);
        std::map<std::pair<uint32_t, uint32_t>, std::string> want;
        for (const Cell& c : cases[k]) {
            // The "t" keeps text and number cells apart in the comparison, and to_string writes
            // both sides with the same six decimals: -4 becomes t4.000000.
            const std::string text = c.v < 0 ? "t" + std::to_string(-c.v) : std::to_string(c.v);
            if (c.v < 0) ASSERT_TRUE(b.add_text(c.row, c.col, reader::CellKind::Text, text));
            else ASSERT_TRUE(b.add(c.row, c.col, CellValue::number(c.v)));
            // Assignment overwrites an earlier entry, which gives the map the same rule that the
            // later duplicate wins.
            want[{c.row, c.col}] = text;
        }
        CellGrid g;
        ASSERT_TRUE(b.build(g)) << k;
        // The expected box comes from the map alone, not from the grid under test. No case is
        // empty, so the height below cannot wrap.
        uint32_t top = UINT32_MAX, left = UINT32_MAX, bottom = 0;
        for (const auto& [at, text] : want) {
            top = std::min(top, at.first);
            left = std::min(left, at.second);
            bottom = std::max(bottom, at.first);
        }
        EXPECT_EQ(g.origin_row, top) << k;
        EXPECT_EQ(g.origin_col, left) << k;
        EXPECT_EQ(g.height(), bottom - top + 1) << k;
        std::map<std::pair<uint32_t, uint32_t>, std::string> got;
        size_t width = 0;
        for (uint32_t r : g.stored_rows()) {
            const auto row = g.row(r);
            width = std::max(width, row.size);
            // A stored row must hold at least one cell, or size - 1 would wrap around.
            EXPECT_FALSE(row.cells[row.size - 1].empty()) << k << " row " << r;  // trimmed after its last cell
            for (size_t c = 0; c < row.size; ++c) {
                const CellValue& v = row.cells[c];
                // Gap cells are skipped because the map has no entry for them.
                if (v.empty()) continue;
                // Adding the origin turns grid positions back into sheet positions.
                const std::pair<uint32_t, uint32_t> at{top + r, left + static_cast<uint32_t>(c)};
                got[at] = v.kind == reader::CellKind::Text ? std::string(g.text(v)) : std::to_string(v.f);
            }
        }
        EXPECT_EQ(got, want) << k;
        // The width is that of the longest stored row, measured from the leftmost column of the
        // whole grid.
        EXPECT_EQ(g.width(), width) << k;
    }
}

// Gaps count against the cap whichever way the cells came: a row whose gap passes it is still
// read to its end, and the build fails.
TEST(XlsxGrid, GapsPastTheCapFailTheBuild) {
    for (bool in_order : {true, false}) {
        GridBuilder b(nullptr, 100);
        // Starting at row 5 puts the cells that follow out of order, so the cap is also checked on
        // that path.
        if (!in_order) b.add(5, 0, CellValue::number(0));
        EXPECT_TRUE(b.add(0, 0, CellValue::number(1)));
        EXPECT_TRUE(b.add(0, 50, CellValue::number(2)));
        EXPECT_TRUE(b.add(1, 0, CellValue::number(3)));
        // Row 0 takes 51 places and this row 61, together 112 of 100, yet adding still succeeds
        // since only non-empty cells stop the reading.
        EXPECT_TRUE(b.add(1, 60, CellValue::number(4)));
        EXPECT_TRUE(b.add(2, 1, CellValue::number(5)));
        CellGrid g;
        EXPECT_FALSE(b.build(g)) << in_order;
    }
    // Rows that each fit but, moved to the leftmost column, pass it together.
    GridBuilder shifted(nullptr, 100);
    // On its own this row spans columns 60 to 99, 40 places. The cell in column 0 below stretches
    // it to 100, and with that cell's own place the total is 101.
    shifted.add(0, 60, CellValue::number(1));
    shifted.add(0, 99, CellValue::number(2));
    shifted.add(1, 0, CellValue::number(3));
    CellGrid g;
    EXPECT_FALSE(shifted.build(g));
    // Non-empty cells past the cap stop the reading.
    GridBuilder full(nullptr, 3);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_TRUE(full.add(0, c, CellValue::number(c)));
    // The three cells already fill the cap, so the fourth is refused at once, without waiting for
    // build.
    EXPECT_FALSE(full.add(0, 3, CellValue::number(3)));
    EXPECT_TRUE(full.over_cap());
}

TEST(XlsxNumberFormat, DateDetection) {
    // Mostly the ends of the runs of date ids, with the ids just outside them in the next line, so
    // a bound off by one shows up.
    for (uint32_t id : {14u, 22u, 27u, 36u, 45u, 47u, 50u, 58u}) EXPECT_TRUE(reader::is_builtin_date_format(id)) << id;
    for (uint32_t id : {0u, 1u, 13u, 23u, 26u, 37u, 44u, 48u, 49u, 59u}) EXPECT_FALSE(reader::is_builtin_date_format(id)) << id;
    for (const char* code : {"yyyy-mm-dd", "m/d/yy", "d-mmm-yy", "h:mm", "[h]:mm:ss", "[mm]:ss", "[$-409]yyyy"})
        EXPECT_TRUE(reader::is_date_format_code(code)) << code;
    // Letters that are quoted, escaped or inside a colour or locale bracket do not make a date:
    // the d in [Red], "d" and \d is no day.
    for (const char* code : {"$#,##0.00", "0.00%", "[Red]0", "[$-409]0.00", "\"d\"0", "\\d0", "General", "0.00E+00", "_-* #,##0"})
        EXPECT_FALSE(reader::is_date_format_code(code)) << code;
}

TEST(XlsxNumberFormat, DateOnlyFormatsShowNoTimeOfDay) {
    using reader::DateShown;
    for (uint32_t id : {14u, 15u, 16u, 17u, 30u, 31u, 57u}) EXPECT_EQ(reader::builtin_date_shown(id), DateShown::DateOnly) << id;
    for (uint32_t id : {22u, 32u}) EXPECT_EQ(reader::builtin_date_shown(id), DateShown::DateTime) << id;
    EXPECT_EQ(reader::builtin_date_shown(1), DateShown::No);
    // The quoted h is literal text, so that format still shows no time.
    for (const char* code : {"yyyy-mm-dd", "m/d/yy", "d-mmm-yy", "[$-409]dddd, mmmm d, yyyy", "yyyy\"h\"", "mmm"})
        EXPECT_EQ(reader::date_format_code_shown(code), DateShown::DateOnly) << code;
    // An AM/PM or a/p marker beside a date part is enough for a time, and so is an elapsed [h]
    // beside a day.
    for (const char* code : {"m/d/yy h:mm", "d/m/yyyy AM/PM", "yyyy a/p", "yyyy\\-mm\\-dd\\ hh:mm:ss", "mmm h", "d [h]"})
        EXPECT_EQ(reader::date_format_code_shown(code), DateShown::DateTime) << code;
    // The marker without any date or time part leaves a number format.
    for (const char* code : {"General", "0.00", "\"d\"0", "0 AM/PM", "0 a/p"})
        EXPECT_EQ(reader::date_format_code_shown(code), DateShown::No) << code;
    EXPECT_EQ(spreadsheet::date_time_text(43831, false, DateShown::DateOnly), "2020-01-01");
    EXPECT_EQ(spreadsheet::date_time_text(43831, false), "2020-01-01 00:00:00");
    // The 1904 system starts 1462 days later, so 42369 there is the same day as 43831 above.
    EXPECT_EQ(spreadsheet::date_time_text(42369, true, DateShown::DateOnly), "2020-01-01");
    EXPECT_EQ(spreadsheet::date_time_text(43831.75, false, DateShown::DateOnly), "2020-01-01 18:00:00");  // a time is kept
}

// Time-of-day formats show the time alone for a value within the first day; elapsed formats count
// hours past a day. An "m" is
// minutes after an "h" or before an "s", else the month.
TEST(XlsxNumberFormat, TimeAndElapsedFormats) {
    using reader::DateShown;
    // Id 46, between two of these, is the elapsed one and is checked on its own.
    for (uint32_t id : {18u, 19u, 20u, 21u, 45u, 47u}) EXPECT_EQ(reader::builtin_date_shown(id), DateShown::TimeOnly) << id;
    EXPECT_EQ(reader::builtin_date_shown(46), DateShown::Elapsed);
    for (const char* code : {"h:mm", "hh:mm:ss", "mm:ss", "mm:ss.0", "h:mm\\ AM/PM", "hh:mm AM/PM", "ss", "[Red]h:mm"})
        EXPECT_EQ(reader::date_format_code_shown(code), DateShown::TimeOnly) << code;
    // Brackets around h, m or s mean elapsed time, whereas [Red] above is skipped and leaves a
    // time of day.
    for (const char* code : {"[h]:mm:ss", "[mm]:ss", "[ss].00", "[hh]:mm"})
        EXPECT_EQ(reader::date_format_code_shown(code), DateShown::Elapsed) << code;

    struct Case {
        double serial;
        bool is1904;
        DateShown shown;
        std::string text;
    };
    // 36610 seconds are 10 h, 10 min and 10 s, and 255 * 3600 + 610 seconds give 255:10:10 in
    // either date system, since elapsed time has no start date. A negative value lies outside the
    // first day, so the time format shows the date before serial 0. 0.999999999 is less than a
    // tenth of a millisecond short of midnight and rounds to 00:00:00 without gaining a date.
    // 1e300 has no clock form and stays a number.
    const Case cases[] = {
        {36610.0 / 86400, false, DateShown::TimeOnly, "10:10:10"},
        {36610.0 / 86400, true, DateShown::TimeOnly, "10:10:10"},
        {40461.75, false, DateShown::TimeOnly, "2010-10-10 18:00:00"},  // a day the value holds is kept
        {0.5 + 0.25 / 86400, false, DateShown::TimeOnly, "12:00:00.250"},
        {-0.25, false, DateShown::TimeOnly, "1899-12-30 18:00:00"},
        {0.999999999, false, DateShown::TimeOnly, "00:00:00"},
        {(255 * 3600 + 610) / 86400.0, false, DateShown::Elapsed, "255:10:10"},
        {(255 * 3600 + 610) / 86400.0, true, DateShown::Elapsed, "255:10:10"},
        {-1.5, false, DateShown::Elapsed, "-36:00:00"},
        {0, false, DateShown::Elapsed, "00:00:00"},
        {1e300, false, DateShown::Elapsed, "1" + std::string(300, '0')},
        {1e300, false, DateShown::TimeOnly, "1" + std::string(300, '0')},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheet::date_time_text(c.serial, c.is1904, c.shown), c.text) << c.serial;
}

}  // namespace
}  // namespace brevora::spreadsheet
