// Row rendering: the size counted for the text budget is the size written, and the name-value
// text matches serialize_row_kv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/csv/reading.h"
#include "formats/csv/stream.h"

namespace csv = brevora::csv;

namespace {

csv::Row row_of(const std::vector<std::string_view>& cells) {
    csv::Row r;
    r.cells = cells;
    return r;
}

}  // namespace

TEST(CsvRendering, CountedSizeIsWrittenSize) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::vector<std::string_view>> rows;
    };
    const Case cases[] = {
        {{"name", "age"}, {{"Ann", "31"}, {"Bob"}}},
        {{"name", " ", ""}, {{"x", "y", "z"}}},
        {{}, {{"a", "b", "c"}}},
        {{"k"}, {{""}, {"", "", "", "", "", "", "", "", "", "", "eleven"}}},
        {{"\xC3\xA9t\xC3\xA9"}, {{"caf\xC3\xA9"}}},
        // Cells and names of every length from 0 to 40 bytes, each written in one piece.
        {{"", "a", "abcdefgh", "a name of seventeen", "a name longer than sixteen bytes"},
         {{"", "x", "xy", "xyz", "wxyz", "vwxyz", "uvwxyz", "tuvwxyz", "stuvwxyz", "rstuvwxyz0123456",
           "qrstuvwxyz01234567", "0123456789012345678901234567890123456789"}}},
    };
    for (const auto& c : cases) {
        std::vector<csv::Row> rows;
        size_t width = 0;
        for (const auto& r : c.rows) {
            rows.push_back(row_of(r));
            width = std::max(width, r.size());
        }
        csv::ColumnNames names(c.names);
        names.extend_to(width);
        for (bool include_headers : {true, false}) {
            const std::string text = csv::build_row_group_chunk(rows, include_headers, names);
            EXPECT_EQ(csv::row_group_bytes(rows, include_headers, names), text.size()) << text;
        }
        // One row's name-value line is serialize_row_kv of the extended names.
        const std::string first = csv::build_row_group_chunk(std::span<const csv::Row>(rows.data(), 1), true, names);
        EXPECT_EQ(first, csv::serialize_row_kv(names.names(), rows[0].cells));
        std::string bare;
        for (size_t i = 0; i < rows[0].cells.size(); ++i) bare += (i > 0 ? " | " : "") + std::string(rows[0].cells[i]);
        EXPECT_EQ(csv::build_row_group_chunk(std::span<const csv::Row>(rows.data(), 1), false, names), bare);
        // Names not yet extended to the rows give the same text as extended ones.
        EXPECT_EQ(csv::build_row_group_chunk(rows, true, csv::ColumnNames(c.names)),
                  csv::build_row_group_chunk(rows, true, names));
    }
}

TEST(CsvRendering, NameValueKeys) {
    EXPECT_EQ(csv::serialize_row_kv({"name", "age"}, {"Ann"}), "name: Ann | age: ");
    EXPECT_EQ(csv::serialize_row_kv({"name", " "}, {"Ann", "31", "x"}), "name: Ann | Column 2: 31 | Column 3: x");
    EXPECT_EQ(csv::serialize_row_kv({}, {}), "");
}
