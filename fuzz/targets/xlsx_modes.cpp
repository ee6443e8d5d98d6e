// The spreadsheet modes beyond rows over a package made from the input: the first byte picks the
// mode, the second its parameters; the rest, split at "\0\0", is one sheet, a table part, the
// sheet's relationships and xl/workbook.xml (defined names, print areas). Every mode and its
// stream must end without a crash and give valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../support/stored_zip.h"
#include "formats/spreadsheet/modes.h"
#include "formats/spreadsheet/spreadsheet.h"
#include "codecs/encoding/encoding.h"

namespace {

void check(const brevora::Chunk& c) {
    if (!brevora::encoding::is_valid_utf8(c.content)) {
        std::fprintf(stderr, "xlsx_modes fuzz: chunk is not valid UTF-8\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size < 2) return 0;
    static constexpr std::string_view MODES[] = {"sheet", "table", "semantic", "sliding_window", "page_aware", "row"};
    const std::string_view mode = MODES[data[0] % std::size(MODES)];
    const bool stream = (data[0] / std::size(MODES)) % 2 == 1;
    const uint8_t p = data[1];
    const uint64_t rows = 1 + (p & 3), window = 1 + ((p >> 2) & 3), overlap = (p >> 4) & 1 ? window - 1 : 0;
    const uint64_t max_chars = (p & 0x20) ? 16 : 2000;
    const bool headers = (p & 0x40) != 0, skip = (p & 0x80) != 0;
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), 4);
    const std::string_view rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";
    const std::string book = fuzz::stored_zip({{"xl/workbook.xml", parts[3]},
                                               {"xl/_rels/workbook.xml.rels", rels},
                                               {"xl/worksheets/sheet1.xml", parts[0]},
                                               {"xl/tables/table1.xml", parts[1]},
                                               {"xl/worksheets/_rels/sheet1.xml.rels", parts[2]}});
    spreadsheet::Options options = modes::options_in_mode<spreadsheet::Options>(mode);
    options.rows_per_chunk = rows;
    options.window_size = window;
    options.overlap = overlap;
    options.max_chunk_chars = max_chars;
    options.sheets.include_headers = headers;
    options.sheets.skip_empty_rows = skip;
    if (stream) {
        auto s = spreadsheet::stream::stream_from_bytes(book, "xlsx", options);
        if (!s) return 0;
        while (auto item = (*s)->next()) {
            if (!*item) {
                std::fprintf(stderr, "xlsx_modes fuzz: a pull failed\n");
                std::abort();
            }
            check(item->value());
        }
        return 0;
    }
    auto r = spreadsheet::chunk_from_bytes(book, "xlsx", options);
    if (r)
        for (const Chunk& c : *r) check(c);
    return 0;
}
