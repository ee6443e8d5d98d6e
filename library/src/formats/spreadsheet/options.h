// A spreadsheet call's arguments as one value, read once where the call enters the core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_limits.h"
#include "modes/arg_rules.h"

namespace brevora::spreadsheet {

// Which sheets are read and how their rows are written.
struct SheetOptions {
    bool include_headers = true;
    std::vector<std::string> sheet_names;  // empty: every sheet
    bool skip_empty_rows = true;
    bool operator==(const SheetOptions&) const = default;
};

// The mode and sizes (modes::RowOptions), the characters per chunk of the sheet, table and page
// modes, and the sheet options. Every mode reads only its own sizes.
struct Options : modes::RowOptions {
    uint64_t max_chunk_chars = limits::SHEET_CHUNK_DEFAULT_CHARS;
    SheetOptions sheets;
    bool operator==(const Options&) const = default;

    modes::SizeValues sizes() const {
        modes::SizeValues s = RowOptions::sizes();
        s[modes::Size::MaxChunkChars] = max_chunk_chars;
        return s;
    }
};

}  // namespace brevora::spreadsheet
