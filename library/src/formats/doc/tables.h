// Word 97-2003 tables: the text units of one table run, grouped into rows and cells and written
// as one Markdown pipe table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modes/office97/paragraph.h"

namespace brevora::doc {

using modes::office97::TableShape;

// What ended one text unit of a table run.
enum class CellMark : uint8_t { InCell, CellEnd, RowEnd };

struct DocTable {
    std::vector<std::vector<std::string>> rows;

    // Cells past DOC_TABLE_MAX_COLUMNS in a row are dropped.
    static DocTable from_units(const std::vector<std::pair<std::string_view, CellMark>>& units);
    bool all_empty() const;
    // The Markdown table and its shape; rows that would take the text past
    // DOC_TABLE_MARKDOWN_MAX_BYTES are left out (and not counted).
    std::pair<std::string, TableShape> to_markdown() const;
};

}  // namespace brevora::doc
