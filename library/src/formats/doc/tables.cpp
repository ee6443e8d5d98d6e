/*
 * Groups the marked text units of one table run into rows of trimmed cell strings, then writes
 * those rows as a Markdown pipe table. Rows may differ in length until rendering, which pads each
 * one to the widest. The extractor asks whether any cell holds text before it renders.
 */
#include "formats/doc/tables.h"

#include <algorithm>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"

namespace brevora::doc {

using modes::office97::TableShape;

DocTable DocTable::from_units(const std::vector<std::pair<std::string_view, CellMark>>& units) {
    DocTable table;
    std::vector<std::string> row;
    std::string pieces;  // the open cell's pieces, joined by one space
    bool has_pieces = false;
    auto close_cell = [&] {
        // Past the column cap the text is dropped, but the buffer is still cleared so that it
        // can't run into the next cell.
        if (row.size() < limits::DOC_TABLE_MAX_COLUMNS) row.emplace_back(unicode::trim(pieces));
        pieces.clear();
        has_pieces = false;
    };
    for (const auto& [text, mark] : units) {
        std::string_view t = unicode::trim(text);
        if (!t.empty()) {
            if (has_pieces) pieces += ' ';
            pieces += t;
            has_pieces = true;
        }
        if (mark == CellMark::CellEnd) {
            close_cell();
        } else if (mark == CellMark::RowEnd) {
            // An empty row-end unit adds no cell: a, b and an empty row end give two cells, a row
            // end with text c gives three. An empty cell end does add one, which keeps later
            // columns in place.
            if (has_pieces) close_cell();
            table.rows.push_back(std::move(row));
            row.clear();
        }
    }
    // A run may stop before its closing marks; the open cell and row are kept.
    if (has_pieces) close_cell();
    if (!row.empty()) table.rows.push_back(std::move(row));
    return table;
}

bool DocTable::all_empty() const {
    for (const auto& row : rows)
        for (const auto& cell : row)
            if (!cell.empty()) return false;
    return true;
}

std::pair<std::string, TableShape> DocTable::to_markdown() const {
    size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    std::string out;
    TableShape shape;
    for (size_t r = 0; r < rows.size(); ++r) {
        // A row costs at least " |" per column, padding included.
        if (out.size() + 1 + 3 * columns > limits::DOC_TABLE_MARKDOWN_MAX_BYTES) break;
        out += '|';
        for (size_t c = 0; c < columns; ++c) {
            out += ' ';
            if (c < rows[r].size()) {
                // Copied a run at a time between the bytes that change.
                const char* p = rows[r][c].data();
                const char* const e = p + rows[r][c].size();
                for (const char* at; (at = find_any(p, e, '\n', '\r', '|', '|'));) {
                    out.append(p, at);
                    // A bare pipe would start a new column, and a line break would end the row.
                    out += *at == '|' ? "\\|" : " ";
                    p = at + 1;
                }
                out.append(p, e);
            }
            out += " |";
        }
        out += '\n';
        if (r == 0 && rows.size() >= 2) {
            out += '|';
            for (size_t c = 0; c < columns; ++c) out += " --- |";
            out += '\n';
        }
        ++shape.rows;
        // Padding is not counted: rows of 3 and 1 cells give 4 cells, though 6 are written.
        shape.cells += rows[r].size();
        shape.columns = std::max(shape.columns, rows[r].size());
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return {std::move(out), shape};
}

}  // namespace brevora::doc
