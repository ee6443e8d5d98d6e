// The binary workbook readers' shared pieces and the binary workbook's sheet parts as the
// table and picture readers find them.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/spreadsheet/workbook.h"
#include "formats/spreadsheet/reader/binary_cells.h"
#include "zip_builder.h"

namespace brevora::spreadsheet {
namespace {

uint32_t high_bits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<uint32_t>(bits >> 32) & 0xFFFFFFFCu;
}

TEST(BinaryCells, EveryRkForm) {
    struct Case {
        uint32_t rk;
        double value;
    };
    const Case cases[] = {
        {(42u << 2) | 2, 42},                                       // integer
        {(static_cast<uint32_t>(-7) << 2) | 2, -7},                 // negative integer
        {(123u << 2) | 3, 1.23},                                    // integer / 100
        {high_bits(0.5), 0.5},                                      // double's high bits
        {high_bits(150.0) | 1, 1.5},                                // double's high bits / 100
        {(0x1FFFFFFFu << 2) | 2, 536870911},                        // largest integer
        {(static_cast<uint32_t>(-536870912) << 2) | 2, -536870912}, // smallest integer
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(reader::binary::rk_number(c.rk), c.value) << c.rk;
}

// A BIFF12 record with one-byte type and size varints (types above 127 take two).
std::string record(unsigned type, const std::string& body) {
    std::string out;
    out += static_cast<char>((type & 0x7F) | (type > 0x7F ? 0x80 : 0));
    if (type > 0x7F) out += static_cast<char>(type >> 7);
    out += static_cast<char>(body.size());
    return out + body;
}

std::string wide(std::string_view ascii) {
    std::string out(4, '\0');
    out[0] = static_cast<char>(ascii.size());
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

std::string bundle(std::string_view name, std::string_view rel_id) {
    return record(156, std::string(8, '\0') + wide(rel_id) + wide(name));
}

TEST(XlsxCommon, ResolveSheetPartReadsTheBinaryWorkbook) {
    // Part numbers that do not follow the sheet order: each sheet still finds its own part.
    testing::ZipBuilder z;
    z.add("xl/workbook.bin", record(131, "") + bundle("First", "rId7") + bundle("Second", "rId3") + record(132, ""));
    z.add("xl/_rels/workbook.bin.rels",
          "<Relationships><Relationship Id=\"rId3\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.bin\"/>"
          "<Relationship Id=\"rId7\" Type=\"x/worksheet\" Target=\"/xl/worksheets/sheet2.bin\"/></Relationships>");
    const std::string bytes = z.build();
    auto budget = zip::DecompressionBudget::for_package(bytes.size());
    auto archive = zip::Archive::open(bytes, budget);
    ASSERT_TRUE(archive);
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*archive, "First"), "worksheets/sheet2.bin");
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*archive, "Second"), "worksheets/sheet1.bin");
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*archive, "Third"), std::nullopt);

    // Without the relationships part, or with a damaged workbook part, nothing is found.
    testing::ZipBuilder bare;
    bare.add("xl/workbook.bin", bundle("First", "rId7"));
    const std::string bare_bytes = bare.build();
    auto bare_archive = zip::Archive::open(bare_bytes, budget);
    ASSERT_TRUE(bare_archive);
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*bare_archive, "First"), std::nullopt);
    testing::ZipBuilder cut;
    cut.add("xl/workbook.bin", bundle("First", "rId7").substr(0, 9));
    cut.add("xl/_rels/workbook.bin.rels",
            "<Relationships><Relationship Id=\"rId7\" Target=\"worksheets/sheet2.bin\"/></Relationships>");
    const std::string cut_bytes = cut.build();
    auto cut_archive = zip::Archive::open(cut_bytes, budget);
    ASSERT_TRUE(cut_archive);
    EXPECT_EQ(spreadsheet::resolve_sheet_part(*cut_archive, "First"), std::nullopt);
}

}  // namespace
}  // namespace brevora::spreadsheet
