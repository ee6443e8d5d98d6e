// An open table of the main-part walker and its two renderings: a Markdown pipe table for a
// top-level table, one inline line for a table nested in a cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/docx/block_model.h"

namespace brevora::docx {

// A hyperlink's text in the cell being read (bytes of `TableState::cell`).
struct CellLink {
    size_t start = 0;
    size_t end = 0;
    std::string rel_id;
};

// A hyperlink's text in a finished cell: row and column in `TableState::rows`, bytes of that cell.
struct TableLink {
    size_t row = 0;
    size_t column = 0;
    size_t start = 0;
    size_t end = 0;
    std::string rel_id;
};

struct TableState {
    std::vector<std::vector<std::string>> rows;  // finished rows; a spanned cell repeats per column
    std::vector<std::string> row;                // cells of the row being read
    std::string cell;                            // text of the cell being read
    std::vector<bool> header_rows;               // per finished row: marked as a header row
    std::vector<std::string> above;              // per column: latest cell text not continuing a merge
    std::vector<CellLink> cell_links;            // links of the cell being read
    std::vector<TableLink> links;                // links of the finished cells, in reading order
    size_t grid_columns = 0;                     // columns of the table's tblGrid (0: none given)
    bool in_grid = false;                        // inside the table's tblGrid
    unsigned long grid_span = 1;
    bool in_cell = false;
    bool in_row_props = false;
    bool row_is_header = false;
    bool v_merge_continue = false;
};

// "| a | b |" lines padded to the widest row, the "| --- |" line after the header rows, "|" in a
// cell escaped; empty when no row has a cell. No final line break. With `links`, the table's
// links are placed in the rendered text.
std::string render_table_markdown(const TableState& table, std::vector<TableLinkSpan>* links = nullptr);

// The bytes render_table_markdown writes for `table`, counted without writing them.
uint64_t table_markdown_bytes(const TableState& table);

// Cells joined by " | ", rows by "; ", line breaks in cells turned into spaces.
std::string render_table_inline(const TableState& table);

}  // namespace brevora::docx
