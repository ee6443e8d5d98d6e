// The row mode and sheet selection.
#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "formats/spreadsheet/workbook.h"

namespace brevora::spreadsheet {

Result<std::vector<std::string>> choose_sheets(const std::vector<std::string>& all,
                                               const std::vector<std::string>& requested) {
    // An empty request means all sheets. Otherwise one unknown name fails the whole call, and the
    // result keeps the order and any repeats of the request.
    if (requested.empty()) return all;
    for (const std::string& name : requested)
        if (std::find(all.begin(), all.end(), name) == all.end()) return ChunkError{fmt::format("Sheet '{}' not found", name)};
    return requested;
}

// Returns the first match. An unknown name also gives 0, the same as the first sheet, so the name
// should come from `all`.
size_t sheet_index_of(const std::vector<std::string>& all, std::string_view name) {
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == name) return i;
    return 0;
}

namespace {

// Saturating arithmetic for text estimates.
uint64_t sat_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }
// Testing `a` first avoids dividing by zero; a zero factor then gives 0.
uint64_t sat_mul(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

// Counts the rows that will be written from position `first` on. Without skipping, a height of 10
// and first 2 give 8. With skipping only stored rows count, found by binary search in their
// ascending list: stored rows 0, 2, 5 and first 1 give 2.
uint64_t row_count(const CellGrid& grid, size_t first, bool skip_empty_rows) {
    if (!skip_empty_rows) return first < grid.height() ? grid.height() - first : 0;
    const auto& stored = grid.stored_rows();
    return static_cast<uint64_t>(stored.end() - std::lower_bound(stored.begin(), stored.end(), first));
}

// What the row mode will write for one sheet: lines, and every chunk's record and header_row list.
uint64_t row_mode_estimate(const CellGrid& grid, const std::vector<std::string>& names, size_t first,
                           bool skip_empty_rows, bool include_headers, uint64_t rows_per_chunk) {
    const uint64_t cols = grid.width();
    uint64_t names_bytes = 0;
    for (const std::string& n : names) names_bytes = sat_add(names_bytes, n.size());
    const uint64_t rows = row_count(grid, first, skip_empty_rows);
    // Bytes a row costs besides its cells: one line break and " | " between columns. Headers add
    // each name and its ": ". Three columns whose names total 9 bytes cost 1 + 6 + 9 + 6 = 22.
    uint64_t fixed = 1 + (cols ? 3 * (cols - 1) : 0);
    if (include_headers) fixed = sat_add(fixed, sat_add(names_bytes, 2 * cols));
    uint64_t total = sat_mul(rows, fixed);
    for (uint32_t r : grid.stored_rows()) {
        if (r < first) continue;
        for (const CellValue& c : grid.row(r)) total = sat_add(total, cell_text_bound(grid, c));
    }
    // Rounds up, at times by one too many: at 100 rows a chunk, 250 rows give 3 and 200 rows also
    // give 3. rows_per_chunk must not be 0.
    const uint64_t chunks = rows / rows_per_chunk + 1;
    const uint64_t per_chunk = sat_add(limits::OUTPUT_RECORD_COST_BYTES,
                                       sat_add(names_bytes, limits::CSV_HEADER_NAME_COST_BYTES * cols));
    return sat_add(total, sat_mul(chunks, per_chunk));
}

// Each column's "name: " after the " | " that comes before it (none before the first): a line of
// name-value pairs is these and its cells' texts, one append per piece.
std::vector<std::string> column_keys(const std::vector<std::string>& names) {
    std::vector<std::string> keys(names.size());
    // The names "a" and "b" become "a: " and " | b: ".
    for (size_t i = 0; i < names.size(); ++i) keys[i].append(i ? " | " : "").append(names[i]).append(": ");
    return keys;
}

// Grid rows by position, one line each, joined by "\n"; with `keys` (column_keys), name-value pairs.
void write_chunk_content(const CellGrid& grid, std::span<const size_t> rows, const std::vector<std::string>& keys,
                         bool include_headers, size_t col_count, std::string& out) {
    for (size_t k = 0; k < rows.size(); ++k) {
        if (k) out += '\n';
        const RowView row = grid.row(rows[k]);
        if (!include_headers) {
            serialize_row_values(grid, row, col_count, out);
            continue;
        }
        // With headers the number of keys sets the columns and col_count is not used. A column is
        // written even where its cell has no text, so the pairs keep the same shape in each row.
        for (size_t i = 0; i < keys.size(); ++i) {
            out += keys[i];
            append_cell_text(grid, row.at(i), out);
        }
    }
}

}  // namespace

Result<RecordList> build_row_chunks(std::string_view bytes, std::string_view extension, uint64_t rows_per_chunk,
                                  const SheetOptions& sheets,
                                  OutputBudget& budget) {
    const bool include_headers = sheets.include_headers, skip_empty_rows = sheets.skip_empty_rows;
    const std::vector<std::string>& sheet_names = sheets.sheet_names;
    return build_per_sheet(bytes, extension, sheet_names, [&](const std::string& name, size_t sheet_index,
                                                              const CellGrid& g, RecordList& records)
                                                              -> std::optional<ChunkError> {
        // An empty sheet adds no records and takes nothing from the budget.
        if (g.height() == 0 || g.width() == 0) return std::nullopt;
        const auto header = detect_header_row(g);
        const std::vector<std::string> names = header_names(g, header);
        const size_t first = first_data_position(g, header, skip_empty_rows);
        // The estimate is charged before any row text is built, so a sheet that does not fit fails
        // without the work of writing it. The budget is shared by the sheets of the call.
        if (!budget.take(row_mode_estimate(g, names, first, skip_empty_rows, include_headers, rows_per_chunk)))
            return spreadsheet::budget_failure(budget);
        const Json header_row = names_json(names);
        const std::vector<size_t> rows = data_rows(g, first, skip_empty_rows);
        const std::vector<std::string> keys = include_headers ? column_keys(names) : std::vector<std::string>();
        // Each chunk is written into one scratch string and copied out at its size: a chunk costs
        // one allocation, not one per doubling of its text.
        std::string scratch;
        // Declared per sheet, so chunk numbers restart at 0 for each one.
        uint64_t chunk_index = 0;
        for (size_t start = 0; start < rows.size(); start += rows_per_chunk) {
            // Comparing the rows left, instead of start + rows_per_chunk, avoids overflow with a
            // huge chunk size. Five rows in chunks of 2 give the ranges 0 to 2, 2 to 4 and 4 to 5,
            // ends excluded.
            const size_t end = rows.size() - start > rows_per_chunk ? start + rows_per_chunk : rows.size();
            const std::span<const size_t> group(rows.data() + start, end - start);
            scratch.clear();
            write_chunk_content(g, group, keys, include_headers, g.width(), scratch);
            ChunkRecordInput rec = spreadsheet::sheet_record(std::string(scratch), RecordKind::RowDocument, name, sheet_index);
            // Group entries are positions within the grid; adding its origin gives the row in the
            // sheet. With origin_row 3 and a first position of 2 the index is 5.
            rec.metadata.set(MetaKey::row_index, static_cast<uint64_t>(g.origin_row) + group.front());
            rec.metadata.set(MetaKey::header_row, MetaValue(header_row));
            rec.metadata.set(MetaKey::col_count, static_cast<uint64_t>(g.width()));
            rec.metadata.set(MetaKey::rows_per_chunk, rows_per_chunk);
            // Can be smaller than rows_per_chunk in the sheet's last chunk.
            rec.metadata.set(MetaKey::actual_row_count, static_cast<uint64_t>(group.size()));
            rec.metadata.set(MetaKey::chunk_index, chunk_index++);
            records.push_back(std::move(rec));
        }
        return std::nullopt;
    });
}

}  // namespace brevora::spreadsheet
