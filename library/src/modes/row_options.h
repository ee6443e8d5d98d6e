// The arguments of the row families' calls as one value each: a delimited table's and a workbook's.
// They sit below the formats so the format table can name them in its rows and check them before
// a reader sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/core_limits.h"
#include "modes/arg_rules.h"

namespace brevora::modes {

// A CSV or TSV call: the mode and sizes (RowOptions), and how the table is read and written.
struct TableOptions : RowOptions {
    bool include_headers = true;
    std::optional<uint8_t> delimiter;  // none: detected
    std::string encoding = "utf-8";
    bool skip_empty_rows = true;
    bool operator==(const TableOptions&) const = default;
};

// Which sheets of a workbook are read and how their rows are written.
struct SheetOptions {
    bool include_headers = true;
    std::vector<std::string> sheet_names;  // empty: every sheet
    bool skip_empty_rows = true;
    bool operator==(const SheetOptions&) const = default;
};

// A workbook call: the mode and sizes (RowOptions), the characters per chunk of the sheet, table
// and page modes, and the sheet options. Every mode reads only its own sizes.
struct WorkbookOptions : RowOptions {
    uint64_t max_chunk_chars = limits::SHEET_CHUNK_DEFAULT_CHARS;
    SheetOptions sheets;
    bool operator==(const WorkbookOptions&) const = default;

    SizeValues sizes() const {
        SizeValues s = RowOptions::sizes();
        s[Size::MaxChunkChars] = max_chunk_chars;
        return s;
    }
};

}  // namespace brevora::modes
