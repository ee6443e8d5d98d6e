// The workbook reader on hand-built packages: OOXML cell types, shared strings, styles and cell
// placement; OpenDocument value types, paragraphs, repeats and covered cells; detection and repair.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "formats/spreadsheet/workbook.h"
#include "formats/spreadsheet/repair.h"
#include "zip_builder.h"

namespace brevora::spreadsheet {
namespace {

using testing::ZipBuilder;

std::string ooxml(std::string_view sheet, std::string_view shared = "", std::string_view styles = "",
                  std::string_view workbook_pr = "") {
    ZipBuilder z;
    z.add("xl/workbook.xml", "<workbook>" + std::string(workbook_pr) +
                                 "<sheets><sheet name=\"A&amp;B\" r:id=\"rId1\"/></sheets></workbook>");
    z.add("xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"/xl/worksheets/s.xml\"/>"
          "</Relationships>");
    z.add("xl/worksheets/s.xml", "<worksheet><sheetData>" + std::string(sheet) + "</sheetData></worksheet>");
    if (!shared.empty()) z.add("xl/sharedStrings.xml", shared);
    if (!styles.empty()) z.add("xl/styles.xml", styles);
    return z.build();
}

// Every row of the only sheet as its cells' texts joined by "|".
std::vector<std::string> lines_of(const std::string& bytes, std::string_view ext = "xlsx") {
    auto wb = spreadsheet::open_spreadsheet_from_bytes(bytes, ext);
    EXPECT_TRUE(wb) << (wb ? "" : wb.error().message);
    if (!wb) return {};
    auto names = (*wb)->sheet_names();
    auto grid = spreadsheet::read_worksheet_range(**wb, names.at(0));
    EXPECT_TRUE(grid) << (grid ? "" : grid.error().message);
    if (!grid) return {};
    std::vector<std::string> out;
    for (size_t r = 0; r < grid->height(); ++r) {
        std::string line;
        spreadsheet::serialize_row_values(*grid, grid->row(r), grid->width(), line);
        out.push_back(line);
    }
    return out;
}

TEST(XlsxReader, OoxmlCellTypesAndPlacement) {
    const std::string styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;x&quot;\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>"
        "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs></styleSheet>";
    const std::string shared =
        "<sst count=\"4294967295\"><si><r><t>a</t></r><rPh><t>ignored</t></rPh><r><t xml:space=\"preserve\"> b</t></r>"
        "</si><si><t>x_x0041__xD83D__xDE00_&amp;</t></si><si/></sst>";
    const std::string sheet =
        "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>0</v></c><c r=\"A2\" s=\"1\"><v>45306.5</v></c><c><v>1</v></c>"
        "<c r=\"A2\"><v>7</v></c></row>"  // out of order; the later A2 wins; the unplaced cell follows A2
        "<row><c t=\"s\"><v>1</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"e\"><v>#SPILL!</v></c>"
        "<c t=\"d\"><v>2024-01-15T00:00:00</v></c><c t=\"str\"><f>A1</f><v>f</v></c>"
        "<c t=\"inlineStr\"><is><t>in</t><rPh><t>no</t></rPh></is></c><c s=\"2\"><v>0</v></c><c t=\"s\"><v>2</v></c>"
        "<c s=\"0\"/></row>";
    auto lines = lines_of(ooxml(sheet, shared, styles));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "7 | 1 | a b |  |  |  |  |  | ");
    EXPECT_EQ(lines[1], "x" "A" "\xF0\x9F\x98\x80" "& | true | #N/A | #SPILL! | 2024-01-15T00:00:00 | f | in | 1899-12-31 | ");
}

TEST(XlsxReader, DateStylesAnd1904) {
    const std::string styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";
    auto lines = lines_of(ooxml("<row><c s=\"1\"><v>0</v></c><c><v>0</v></c></row>", "", styles,
                                "<workbookPr date1904=\"true\"/>"));
    EXPECT_EQ(lines, (std::vector<std::string>{"1904-01-01 00:00:00 | 0"}));
}

TEST(XlsxReader, SheetNamesAreDecoded) {
    auto wb = spreadsheet::open_spreadsheet_from_bytes(ooxml(""), "xlsx");
    ASSERT_TRUE(wb);
    EXPECT_EQ((*wb)->sheet_names(), (std::vector<std::string>{"A&B"}));
}

std::string ods(std::string_view tables, bool with_mimetype = true) {
    ZipBuilder z;
    if (with_mimetype) z.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", ZipBuilder::Method::Stored);
    z.add("content.xml", "<office:document-content><office:body><office:spreadsheet>" + std::string(tables) +
                             "</office:spreadsheet></office:body></office:document-content>");
    return z.build();
}

TEST(XlsxReader, OdsValuesParagraphsAndRepeats) {
    const std::string table =
        "<table:table table:name=\"T\"><table:table-header-rows><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b<text:tab/>c"
        "<text:line-break/>d</text:p><office:annotation><text:p>note</text:p></office:annotation>"
        "<text:p>e<text:span>f</text:span></text:p></table:table-cell>"
        "<table:covered-table-cell/><table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"3\"/></table:table-row></table:table-header-rows>"
        "<table:table-row-group><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"date\" office:date-value=\"2024-01-15\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT13H30M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/></table:table-row>"
        "</table:table-row-group><table:table-row table:number-rows-repeated=\"5\"><table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"error\" "
        "office:string-value=\"x\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell calcext:value-type=\"error\"><text:p>Err:502</text:p></table:table-cell></table:table-row>"
        "</table:table><table:table table:name=\"Empty\"/>";
    auto bytes = ods(table);
    auto lines = lines_of(bytes, "ods");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "a  b\tc\nd\nef |  | 0.25 | 3");
    EXPECT_EQ(lines[1], "2024-01-15 | 2024-01-15 | 13:30:00 | false");
    EXPECT_EQ(lines[2], lines[1]);
    EXPECT_EQ(lines[3], " |  |  | ");
    EXPECT_EQ(lines[8], "#DIV/0! | Err:502 |  | ");
    auto wb = spreadsheet::open_spreadsheet_from_bytes(bytes, "ods");
    ASSERT_TRUE(wb);
    EXPECT_EQ((*wb)->sheet_names(), (std::vector<std::string>{"T", "Empty"}));
    // Without its mimetype entry the package opens through the repair, not without it.
    EXPECT_TRUE(spreadsheet::open_spreadsheet_from_bytes(ods(table, false), "ods"));
    auto bare = spreadsheet::open_spreadsheet_from_bytes(ods(table, false), "");
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "Failed to open workbook: Ods error: the package has no mimetype entry");
}

// Float cells' values: plain decimals, the forms only a full number reader takes, and values that
// are no number, where the paragraph is the cell.
TEST(XlsxReader, OdsNumberValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"80", "80"},
        {"-0", "0"},
        {"3.33333333333333", "3.33333333333333"},
        {"12.5", "12.5"},
        {"-12.5", "-12.5"},
        {"0.000001", "0.000001"},
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "1234567890123456"},
        {"999999999999999.5", "1000000000000000"},
        {"4.0000000000000001", "4"},
        {"1.", "1"},
        {".5", "0.5"},
        {"+2.5", "2.5"},
        {"1e3", "1000"},
        {"007", "7"},
        {"1,5", "p"},
        {"", "p"},
        {"1.2.3", "p"},
        {"-", "p"},
    };
    for (const auto& [value, text] : cases) {
        const std::string table = "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                                  "office:value-type=\"float\" office:value=\"" + value +
                                  "\"><text:p>p</text:p></table:table-cell></table:table-row></table:table>";
        EXPECT_EQ(lines_of(ods(table), "ods"), (std::vector<std::string>{text})) << value;
    }
}

// Tags and attributes are known by their local names, whatever their prefixes: long ones, and
// names with more than one colon.
TEST(XlsxReader, OdsNamesAreKnownByTheirLocalPart) {
    const std::string plain =
        "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"float\" "
        "office:value=\"4\" table:number-columns-repeated=\"2\"/><table:table-cell office:value-type=\"string\">"
        "<text:p>a</text:p></table:table-cell></table:table-row></table:table>";
    const std::string prefixed =
        "<t:table t:name=\"T\"><averyveryverylongprefix:table-row><a:b:table-cell "
        "averyveryverylongprefix:value-type=\"float\" x:y:value=\"4\" "
        "averyveryverylongprefix:number-columns-repeated=\"2\"/><tablexxxxxxxxxxxxxxxxxx:table-cell "
        "o:value-type=\"string\"><textxxxxxxxxxxxxxxxx:p>a</textxxxxxxxxxxxxxxxx:p></tablexxxxxxxxxxxxxxxxxx:table-cell>"
        "</averyveryverylongprefix:table-row></t:table>";
    EXPECT_EQ(lines_of(ods(plain), "ods"), (std::vector<std::string>{"4 | 4 | a"}));
    EXPECT_EQ(lines_of(ods(prefixed), "ods"), lines_of(ods(plain), "ods"));
    const std::string short_prefix = "<t:table t:name=\"T\"><t:table-row><t:table-cell v:value-type=\"float\" "
                                     "v:value=\"4\" x:number-columns-repeated=\"2\"/><t:table-cell "
                                     "v:value-type=\"string\"><t:p>a</t:p></t:table-cell></t:table-row></t:table>";
    EXPECT_EQ(lines_of(ods(short_prefix), "ods"), lines_of(ods(plain), "ods"));
}

// Cell parts are tokenized by a lean scanner that leaves comments, CDATA, instructions and damage
// to the general reader: the cells come out the same either way, and damage is reported at its byte.
TEST(XlsxReader, CellPartsBeyondPlainMarkupReadTheSame) {
    const std::string plain = "<row><c t=\"inlineStr\"><is><t>a&amp;b</t></is></c><c><v>2</v></c></row>";
    for (const std::string sheet : {
             "<!-- made by hand --><row><c t=\"inlineStr\"><is><t>a&amp;b</t></is></c><c><v>2</v></c></row>",
             "<row><c t=\"inlineStr\"><is><t><![CDATA[a&b]]></t></is></c><c><v>2</v></c></row>",
             "<row><c t=\"inlineStr\"><is><t>a&amp;b</t></is></c><?pi x?><c><v>2</v></c></row>",
             "<row><c t=\"inlineStr\" ><is><t>a&#38;b</t></is></c><c a=b><v>2</v></c></row>",
         })
        EXPECT_EQ(lines_of(ooxml(sheet)), lines_of(ooxml(plain))) << sheet;
    EXPECT_EQ(lines_of(ooxml(plain)), (std::vector<std::string>{"a&b | 2"}));

    const std::string damaged = ooxml("<row><c><v>1</v></c></row><row><c><v>2</v></d>");  // the workbook borrows it
    auto wb = spreadsheet::open_spreadsheet_from_bytes(damaged, "xlsx");
    ASSERT_TRUE(wb);
    auto grid = spreadsheet::read_worksheet_range(**wb, (*wb)->sheet_names().at(0));
    ASSERT_FALSE(grid);
    EXPECT_EQ(grid.error().message, "Failed to read sheet 'A&B': Xlsx error: xl/worksheets/s.xml: end tag </d> does "
                                    "not match the open element <c> at byte 64");

    const std::string table = "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                              "office:value-type=\"float\" office:value=\"4\"/></table:table-row></table:table>";
    const std::string commented = "<table:table table:name=\"T\"><!-- c --><table:table-row><table:table-cell "
                                  "office:value-type=\"float\" office:value=\"4\"/></table:table-row></table:table>";
    EXPECT_EQ(lines_of(ods(commented), "ods"), lines_of(ods(table), "ods"));
    EXPECT_EQ(lines_of(ods(table), "ods"), (std::vector<std::string>{"4"}));
}

// Cells, row tags and shared strings of the common shapes are read whole; near misses go by their
// events. A comment sends a part to the general reader: every shape, at every place in the
// scanner's buffer, comes out as it does there, and so do the errors a cell or row can raise.
TEST(XlsxReader, CellsReadWholeMatchTheirEvents) {
    const std::vector<std::string> shapes = {
        "<c r=\"A1\" s=\"0\" t=\"s\"><v>1</v></c>", "<c r=\"B1\"/>", "<c/>", "<c></c>", "<c t=\"n\"><v/></c>",
        "<c><v> 7 </v></c>", "<c t=\"e\"><v>#N/A</v></c>", "<c t=\"b\"><v>1</v></c>", "<c><v>1e3</v></c>",
        "<c t=\"inlineStr\"><is><t>plain|x_x0041_</t></is></c>",
        "<c t=\"inlineStr\"><is><t xml:space=\"preserve\"> sp </t></is></c>",
        "<c t=\"str\"><v>x&amp;y</v></c>", "<c r=\"A2\" r=\"D1\"><v>dup</v></c>", "<c  r=\"E1\"><v>2</v></c>",
        "<c r='F1'><v>3</v></c>", "<c r=\"G1\"><v>4</v></c >", "<c r=\"H1\"><v>1</v><f>x</f></c>",
        "<c a=\"1\" b=\"2\" t=\"n\" s=\"0\"><v>9</v></c>", "<c>\n<v>1</v></c>", "<c r=\"Z1\" t=\"d\"><v>2024-01-15</v></c>",
        "<c t=\"inlineStr\"><is><t>a</t><t>b</t></is></c>", "<c t=\"s\"><v>2</v></c>", "<c t=\"s\"><v>9</v></c>", "<c s=\"1\"><v>45306.5</v></c>",
        "<c t=\"str\"><v>\xff</v></c>", "<c r=\"a3\"><v>5</v></c>", "<c r=\"AB0\"><v>6</v></c>",
        "<c r=\"A00000012\"><v>7</v></c>", "<c r=\"A+3\"><v>8</v></c>", "<c r=\"B\"><v>9</v></c>",
        "<c r=\"C4\" a=\"1\" b=\"2\" t=\"s\" s=\"1\" c=\"3\"><v>0</v></c>", "<c s=\"x\" t=\"b\" t=\"n\"><v>1</v></c>",
    };
    const std::vector<std::string> strings = {
        "<si><t>a</t></si>", "<si><t xml:space=\"preserve\"> b </t></si>", "<si><t>x_x0041_\xe9</t></si>",
        "<si><r><t>r1</t></r><r><t>r2</t></r></si>", "<si/>", "<si><t/></si>", "<si><t>a&amp;b</t></si>",
        "<si><t>a</t><rPh><t>p</t></rPh></si>", "<si><t xml:space='preserve'>q</t></si>",
        "<rPh><si><t>in a phonetic run</t></si></rPh>", "<si><t>caf\xc3\xa9</t></si>", "<si><t>cut\xc3</t></si>",
        "<si><t>under_score</t></si>",
    };
    const std::string styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    std::string sheet, sst = "<sst>";
    // Enough rows that shapes fall across the scanner's 64 KiB buffer ends.
    const std::vector<std::string> row_tags = {
        "<row>", "<row r=\"{}\" spans=\"1:3\" ht=\"12.8\">", "<row ht=\"1\" r=\"{}\" r=\"1\">", "<row r='{}'>",
        "<row x:r=\"{}\">", "<row  r=\"{}\">", "<row r=\"0\">", "<row r=\"{}\"/>", "<row\tr=\"{}\">",
    };
    for (size_t r = 0; r < 1500; ++r) {
        const std::string& tag = row_tags[r % row_tags.size()];
        const size_t at = tag.find("{}");
        sheet += at == std::string::npos ? tag : tag.substr(0, at) + std::to_string(r * 2 + 1) + tag.substr(at + 2);
        if (tag.ends_with("/>")) continue;
        for (size_t k = 0; k < 3; ++k) sheet += shapes[(r + k) % shapes.size()];
        sheet += "</row>";
    }
    for (size_t k = 0; k < 1500; ++k) sst += strings[k % strings.size()];
    sst += "</sst>";
    const std::string by_events = "<!-- by the general reader -->";
    const std::string sst_by_events = "<sst>" + by_events + sst.substr(5);
    const auto fast = lines_of(ooxml(sheet, sst, styles));
    EXPECT_EQ(fast, lines_of(ooxml(by_events + sheet, sst_by_events, styles)));
    ASSERT_GE(fast.size(), 2u);
    EXPECT_NE(fast[0].find(" b  |  |  | dup | 2 | 3 | 4 | 1 | 9 | 1 |"), std::string::npos) << fast[0];

    // A shared string index out of range, and a cell past the last column, fail alike both ways.
    for (const std::string bad : {"<row><c t=\"s\"><v>99</v></c></row>", "<row><c r=\"XFE1\"><v>1</v></c></row>",
                                  "<row r=\"1048577\"><c><v>1</v></c></row>", "<row><c r=\"ZZZ1\"><v>1</v></c></row>",
                                  "<row><c r=\"A1048577\"><v>1</v></c></row>", "<row><c r=\"A9999999\"/></row>"}) {
        std::vector<std::string> messages;
        for (const std::string& part : {bad, by_events + bad}) {
            const std::string bytes = ooxml(part, "<sst><si><t>a</t></si></sst>");
            auto wb = spreadsheet::open_spreadsheet_from_bytes(bytes, "xlsx");
            ASSERT_TRUE(wb);
            auto grid = spreadsheet::read_worksheet_range(**wb, (*wb)->sheet_names().at(0));
            ASSERT_FALSE(grid) << part;
            messages.push_back(grid.error().message);
        }
        EXPECT_EQ(messages[0], messages[1]);
    }
}

// Row and cell tags that repeat the one before but for their place: each tag is read by its own
// bytes, whatever the tag before it in its column (or one sixteen columns away) set, as the
// general reader reads them.
TEST(XlsxReader, RepeatedTagsReadByTheirOwnBytes) {
    const std::string styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const std::string sst = "<sst><si><t>zero</t></si><si><t>one</t></si></sst>";
    std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        // Type and style change down a column; an empty tag and an open one share their attributes.
        {"<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"n\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
         "<row r=\"2\"><c r=\"A2\" s=\"0\" t=\"n\"><v>1</v></c><c r=\"B2\" t=\"s\"/></row>"
         "<row r=\"3\"><c r=\"A3\" s=\"1\" t=\"n\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>0</v></c></row>"
         "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>0</v></c><c r=\"B4\"><v>0</v></c></row>",
         {"1900-01-01 | one", "1 | ", "1900-01-01 | zero", "zero | 0"}},
        // A later "r" places the cell, also when the bytes after the first one repeat.
        {"<row><c r=\"A1\" r=\"B1\"><v>1</v></c><c r=\"A2\" r=\"B1\"><v>2</v></c><c r=\"A1\"><v>3</v></c></row>",
         {"3 | 2"}},
        // Columns A and Q, sixteen apart, take turns.
        {"<row><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"Q1\" s=\"1\"><v>2</v></c></row>"
         "<row><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"Q2\" s=\"1\"><v>3</v></c></row>",
         {"one |  |  |  |  |  |  |  |  |  |  |  |  |  |  |  | 1900-01-02",
          "zero |  |  |  |  |  |  |  |  |  |  |  |  |  |  |  | 1900-01-03"}},
        // Rows repeating their attributes: each takes its own number, the first "r" of it, or follows
        // the row before when it has none; an empty row tag and a quoted differently go their way.
        {"<row r=\"1\" ht=\"1\"><c><v>1</v></c></row><row r=\"3\" ht=\"1\"><c><v>3</v></c></row>"
         "<row ht=\"1\"><c><v>4</v></c></row><row r=\"6\" ht=\"1\" r=\"2\"><c><v>6</v></c></row>"
         "<row r=\"7\" ht=\"1\" r=\"2\"><c><v>7</v></c></row><row r=\"8\" ht=\"1\"/>"
         "<row r=\"9\" ht='1'><c><v>9</v></c></row><row r=\"10\" ht=\"1\"><c><v>10</v></c></row>",
         {"1", "", "3", "4", "", "6", "7", "", "9", "10"}},
    };
    // Tags longer than what is kept, differing only at their end.
    const std::string pad = " x=\"" + std::string(300, 'y') + "\"";
    cases.push_back({"<row r=\"1\"" + pad + " ht=\"1\"><c r=\"A1\"" + pad + " s=\"1\"><v>1</v></c></row>"
                     "<row r=\"2\"" + pad + " ht=\"2\"><c r=\"A2\"" + pad + " s=\"0\"><v>1</v></c></row>"
                     "<row" + pad + " ht=\"1\"><c r=\"A3\"" + pad + " s=\"1\"><v>2</v></c></row>",
                     {"1900-01-01", "1", "1900-01-02"}});
    const std::string by_events = "<!-- by the general reader -->";
    for (const auto& [sheet, want] : cases) {
        EXPECT_EQ(lines_of(ooxml(sheet, sst, styles)), want) << sheet;
        EXPECT_EQ(lines_of(ooxml(by_events + sheet, sst, styles)), want) << sheet;
    }
}

// Shared strings read whole: an escape or a byte past ASCII is found wherever it lies, in the
// first word of the text, across a word's end or in the bytes after the last whole word.
TEST(XlsxReader, SharedStringsFindEscapesAtEveryPlace) {
    std::string sst = "<sst>", sheet = "<row>";
    std::vector<std::string> want;
    for (size_t at = 0; at < 18; ++at) {
        const std::string lead(at, 'a');
        for (const auto& [raw, text] : std::vector<std::pair<std::string, std::string>>{
                 {"_x0041_", "A"}, {"\xc3\xa9", "\xc3\xa9"}, {"x\xff", "x\xef\xbf\xbd"}}) {
            sheet += "<c t=\"s\"><v>" + std::to_string(want.size()) + "</v></c>";
            sst += "<si><t>" + lead + raw + "</t></si>";
            want.push_back(lead + text);
        }
    }
    sheet += "</row>";
    sst += "</sst>";
    std::string line;
    for (const std::string& text : want) line += (line.empty() ? "" : " | ") + text;
    EXPECT_EQ(lines_of(ooxml(sheet, sst)), (std::vector<std::string>{line}));
    EXPECT_EQ(lines_of(ooxml(sheet, "<sst><!-- by the general reader -->" + sst.substr(5))),
              (std::vector<std::string>{line}));
}

// Number cells: whole numbers as they are written, and the forms only a full number reader takes.
TEST(XlsxReader, OoxmlNumberValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"80", "80"},
        {"007", "7"},
        {"123456789012345", "123456789012345"},
        {"1234567890123456", "1234567890123456"},
        {"99999999999999999", "100000000000000000"},
        {"-12", "-12"},
        {"+2", "2"},
        {"12.5", "12.5"},
        {"1e3", "1000"},
        {" 4 ", "4"},
        {"", ""},
        {"1,5", "1,5"},
        {"12a", "12a"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(lines_of(ooxml("<row><c><v>" + value + "</v></c></row>")), (std::vector<std::string>{text})) << value;
}

TEST(XlsxRepair, ChartSheetsLeaveTheWorkbookPart) {
    ZipBuilder z;
    z.add("xl/workbook.xml",
          "<workbook><sheets><sheet name=\"C\" r:id=\"rId2\"/><sheet name=\"W\" r:id=\"rId1\"/>"
          "<sheet name=\"E\" r:id=\"\"/><sheet name=\"P\" id=\"rId1\"/></sheets></workbook>");
    z.add("xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"http://x/chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>");
    z.add("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>");
    const std::string bytes = z.build();
    reader::Package p = spreadsheet::repaired_bytes(bytes, "xlsx");
    ASSERT_EQ(p.overlay.count("xl/workbook.xml"), 1u);
    EXPECT_EQ(p.overlay["xl/workbook.xml"],
              "<workbook><sheets><sheet name=\"W\" r:id=\"rId1\"/><sheet name=\"P\" id=\"rId1\"/></sheets></workbook>");
    auto wb = spreadsheet::open_spreadsheet_from_bytes(bytes, "xlsx");
    ASSERT_TRUE(wb);
    EXPECT_EQ((*wb)->sheet_names(), (std::vector<std::string>{"W", "P"}));
    // The package readers see the original part.
    auto budget = zip::DecompressionBudget::for_package(bytes.size());
    auto archive = zip::Archive::open(bytes, budget);
    ASSERT_TRUE(archive);
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*archive, "W"), "worksheets/sheet1.xml");
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*archive, "C"), "chartsheets/sheet1.xml");
    EXPECT_FALSE(spreadsheet::resolve_sheet_part(*archive, "E"));
    EXPECT_FALSE(spreadsheet::resolve_sheet_part(*archive, "nope"));
    auto missing = spreadsheet::read_zip_entry(*archive, "nope.xml");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    EXPECT_EQ(repair::attr("<sheet name=\"a\" r:id=\"x\"/>", "id"), "x");
    EXPECT_FALSE(repair::attr("<sheet name=\"a/>", "name"));
}

// The repair keeps the archive it opened and the parts it read for the reader, which draws their
// sizes from the budget as reading them again would: under every budget a package opens and reads,
// or fails, as it does when the reader opens and reads everything itself.
TEST(XlsxRepair, KeptPartsDrawOnTheBudgetAsReadingThemAgain) {
    for (const std::string sheets : {"<sheet name=\"W\" r:id=\"rId1\"/>",
                                     "<sheet name=\"C\" r:id=\"rId2\"/><sheet name=\"W\" r:id=\"rId1\"/>"}) {
        ZipBuilder z;
        z.add("xl/workbook.xml", "<workbook><sheets>" + sheets + "</sheets></workbook>");
        z.add("xl/_rels/workbook.xml.rels",
              "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://x/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
              "</Relationships>");
        z.add("xl/worksheets/sheet1.xml",
              "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c><v>2</v></c></row></sheetData></worksheet>");
        z.add("xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>");
        const std::string bytes = z.build();
        auto outcome = [&](uint64_t limit, bool kept) {
            reader::Package p;
            p.bytes = bytes;
            p.budget = std::make_shared<zip::DecompressionBudget>(limit);
            if (auto part = repair::repair_ooxml_workbook_part(p)) p.overlay.emplace("xl/workbook.xml", std::move(*part));
            if (!kept) {
                p.archive.reset();
                p.inflated.clear();
            }
            const auto budget = p.budget;
            std::string out;
            auto wb = reader::open_workbook(std::move(p));
            if (!wb) {
                out = wb.error().message;
            } else {
                auto grid = (*wb)->grid((*wb)->sheet_names().back());
                out = grid ? std::to_string(grid->stored_cells()) + " cells" : grid.error().message;
            }
            return out + (budget->spent() ? ", spent" : ", used " + std::to_string(budget->used()));
        };
        const std::string whole = outcome(zip::NO_CAP, true);
        EXPECT_EQ(whole.substr(0, 7), "2 cells") << whole;
        for (uint64_t limit = 0; limit < 1000; ++limit) EXPECT_EQ(outcome(limit, true), outcome(limit, false)) << limit;
    }
}

// A reader whose every sheet read faults.
class FaultyWorkbook final : public reader::Workbook {
public:
    reader::Kind kind() const override { return reader::Kind::Xlsx; }
    Result<reader::CellGrid> grid(std::string_view) override {
        throw std::logic_error("broken");
    }
};

TEST(XlsxCommon, ReaderFaultsBecomeMessages) {
    FaultyWorkbook wb;
    ::testing::internal::CaptureStderr();
    auto r = spreadsheet::read_worksheet_range(wb, "S");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Failed to read sheet 'S': malformed or unsupported spreadsheet data (parser panic)");
}

TEST(XlsxCommon, StampSkippedSheetsKeepsItsPlace) {
    RecordList records(2);
    records[0].metadata = Meta(Json::object({{"skipped_sheets", 1}, {"after", 2}}));
    records[1].metadata = Meta(Json::array());
    spreadsheet::stamp_skipped_sheets(records, {"X"});
    EXPECT_EQ(records[0].metadata.dump(), "{\"skipped_sheets\":[\"X\"],\"after\":2}");
    EXPECT_EQ(records[1].metadata.dump(), "[]");
}

}  // namespace
}  // namespace brevora::spreadsheet
