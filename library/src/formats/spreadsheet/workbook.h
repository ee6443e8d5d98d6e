// What every spreadsheet mode shares: opening a workbook with its faults contained, reading a
// sheet's grid, the package helpers, the chunk record, cell text and row lines, reference
// parsing, the output budget and the row mode.
//
// Failures are the core's errors made from their texts; the entry points choose the case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "base/result.h"
#include "base/json.h"
#include "base/output_budget.h"
#include "formats/spreadsheet/options.h"
#include "formats/spreadsheet/reader/workbook.h"
#include "codecs/zip_archive.h"

namespace brevora::spreadsheet {

using reader::CellGrid;
using reader::CellValue;
using reader::RowView;

// ---- Opening and reading -------------------------------------------------------------------

// The package the reader is handed: "ods" gets a "mimetype" entry when it has no openable one;
// every other extension gets xl/workbook.xml without its non-worksheet sheets when that applies.
// Never fails; the bytes stay borrowed.
reader::Package repaired_bytes(std::string_view bytes, std::string_view extension);

// Repairs, then detects and opens. Every exception inside the reader becomes "Failed to open
// workbook: malformed or unsupported spreadsheet (parser panic)"; after a failed detection the
// extension's own reader gives the message ("Failed to open workbook: Xlsx error: ...").
Result<reader::WorkbookPtr> open_spreadsheet_from_bytes(std::string_view bytes, std::string_view extension);

// The sheet's grid, or "Failed to read sheet '{}': {}" (a contained fault: "... malformed or
// unsupported spreadsheet data (parser panic)").
Result<CellGrid> read_worksheet_range(reader::Workbook& workbook, std::string_view sheet);

// An entry by exact name: nothing when missing; "Failed to open '{}' in xlsx archive: {}" or
// "Failed to read '{}': {}" otherwise.
Result<std::optional<std::string>> read_zip_entry(zip::Archive& archive, std::string_view name);

// The part path of a sheet (relative to "xl/") through xl/workbook.xml and its relationships;
// nothing on any failure.
std::optional<std::string> resolve_sheet_part(zip::Archive& archive, std::string_view sheet);

// The same lookup for many sheets of one call: xl/workbook.xml and its relationships are read
// once, when first asked.
class SheetParts {
public:
    explicit SheetParts(zip::Archive& archive) : archive_(archive) {}
    std::optional<std::string> resolve(std::string_view sheet);

private:
    zip::Archive& archive_;
    bool loaded_ = false;
    std::vector<std::pair<std::string, std::string>> sheet_ids_;  // (name, relationship id)
    std::vector<std::pair<std::string, std::string>> targets_;    // (relationship id, target)
};

// Sets "skipped_sheets" on every record (kept in place when present, else appended).
void stamp_skipped_sheets(RecordList& records, const std::vector<std::string>& skipped);

// ---- Cell text and rows ----------------------------------------------------------------------

std::string cell_to_string(const CellGrid& grid, const CellValue& cell);
void append_cell_text(const CellGrid& grid, const CellValue& cell, std::string& out);
// The float and serial date-time rules on their own.
std::string float_text(double v);
void append_float_text(double v, std::string& out);
// As the cell's format shows it: with DateOnly a whole day is its date alone; with TimeOnly a value
// below one day is its time alone; with Elapsed the hours counted from zero ("255:10:10").
// Fractions of a second are written as milliseconds.
std::string date_time_text(double serial, bool date1904, reader::DateShown shown = reader::DateShown::DateTime);

// (is a header, position of the first row holding a non-empty cell); (false, height) for a grid
// without cells.
std::pair<bool, size_t> detect_header_row(const CellGrid& grid);
std::vector<std::string> header_names(const CellGrid& grid, std::pair<bool, size_t> header);
size_t first_data_position(const CellGrid& grid, std::pair<bool, size_t> header, bool skip_empty_rows);
// The grid positions of the data rows from `first` on.
std::vector<size_t> data_rows(const CellGrid& grid, size_t first, bool skip_empty_rows);

// Whether a row's non-empty cells, in column order, make a header (all text, or a number first
// followed by at least one text and texts only).
bool header_verdict(RowView row);

// A row seen through a window of sheet columns: `lead` empty cells (columns left of the grid),
// then the source row from `offset` on, `width` cells in all (empty past the source's end).
struct SlicedRow {
    RowView src;
    size_t offset = 0;
    size_t lead = 0;
    size_t width = 0;
    const CellValue& at(size_t i) const { return i < lead ? src.at(SIZE_MAX) : src.at(offset + (i - lead)); }
    // The source cells inside the window (the only ones that can be non-empty).
    RowView visible() const;
};
// Sheet columns first..last (inclusive) of a grid row whose grid starts at sheet column origin_col.
SlicedRow slice_row(RowView row, uint64_t origin_col, uint64_t first_col, uint64_t last_col);
bool any_nonempty(RowView row);

// Row lines over any row answering at(i) (an empty cell past its end).
template <typename Row>
void serialize_row_kv(const CellGrid& grid, const std::vector<std::string>& names, const Row& row, std::string& out) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += " | ";
        out += names[i];
        out += ": ";
        append_cell_text(grid, row.at(i), out);
    }
}
template <typename Row>
void serialize_row_values(const CellGrid& grid, const Row& row, size_t col_count, std::string& out) {
    for (size_t i = 0; i < col_count; ++i) {
        if (i) out += " | ";
        append_cell_text(grid, row.at(i), out);
    }
}
// One row's line: key-value with the names, or values over col_count columns.
template <typename Row>
std::string row_line(const CellGrid& grid, const std::vector<std::string>& names, const Row& row, bool include_headers,
                     size_t col_count) {
    std::string out;
    if (include_headers) serialize_row_kv(grid, names, row, out);
    else serialize_row_values(grid, row, col_count, out);
    return out;
}
// An upper bound of that line's length, from the cells that can be non-empty.
uint64_t line_bound(const CellGrid& grid, uint64_t names_bytes, uint64_t col_count, bool include_headers, RowView visible);
uint64_t names_bytes(const std::vector<std::string>& names);
Json names_json(const std::vector<std::string>& names);
// "Column {p + 1}" for a blank text, else the text unchanged.
std::string header_name(std::string text, size_t p);
std::string join_lines(const std::vector<std::string>& lines);  // with "\n"
// A record of one sheet whose metadata opens with "sheet_name" and "sheet_index"; the caller adds
// the rest.
inline ChunkRecordInput sheet_record(std::string content, RecordKind kind, const std::string& sheet_name,
                                     size_t sheet_index) {
    // Room for the most keys a mode writes, "skipped_sheets" included: the object never grows, so
    // its keys are not copied again on the way.
    constexpr size_t MOST_SHEET_RECORD_KEYS = 16;
    ChunkRecordInput rec;
    rec.content = std::move(content);
    rec.kind = kind;
    Meta& m = rec.metadata = Meta::object();
    m.entries().reserve(MOST_SHEET_RECORD_KEYS);
    m.set(MetaKey::sheet_name, sheet_name);
    m.set(MetaKey::sheet_index, static_cast<uint64_t>(sheet_index));
    return rec;
}
// Lines packed into parts of at most max_chunk_chars bytes (a longer line is a part of its own).
std::vector<std::vector<std::string>> split_content_lines(std::vector<std::string> lines, uint64_t max_chunk_chars);

std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view text);
std::optional<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> parse_range_ref(std::string_view text);
std::optional<std::pair<uint64_t, uint64_t>> parse_ods_cell_ref(std::string_view text);

// ---- Text budget -----------------------------------------------------------------------------

// The call's output budget spent, as the builders' failure.
inline ChunkError budget_failure(const OutputBudget& budget) { return ChunkError{budget.message()}; }

// Upper bound of one cell's text, without writing it.
uint64_t cell_text_bound(const CellGrid& grid, const CellValue& cell);

// ---- Sheet selection and the row mode ---------------------------------------------------------

// The sheets to process: every sheet when `requested` is empty, else the requested names (each
// must exist: "Sheet '{}' not found").
Result<std::vector<std::string>> choose_sheets(const std::vector<std::string>& all,
                                               const std::vector<std::string>& requested);
size_t sheet_index_of(const std::vector<std::string>& all, std::string_view name);

// Opens the workbook, chooses the sheets and reads each one's grid in turn, calling
// `each(name, sheet_index, grid)`, which may end the call with a failure (std::optional<ChunkError>).
// A sheet that fails to read is skipped; the call fails with the first read failure only when no
// chosen sheet could be read. Gives the skipped sheet names.
template <typename F>
Result<std::vector<std::string>> visit_sheets(std::string_view bytes, std::string_view extension,
                                              const std::vector<std::string>& sheet_names, F&& each) {
    auto wb = open_spreadsheet_from_bytes(bytes, extension);
    if (!wb) return std::move(wb).error();
    const std::vector<std::string> all = (*wb)->sheet_names();
    auto chosen = choose_sheets(all, sheet_names);
    if (!chosen) return std::move(chosen).error();
    std::vector<std::string> skipped;
    std::optional<ChunkError> first_failure;
    size_t read = 0;
    for (const std::string& name : *chosen) {
        auto grid = read_worksheet_range(**wb, name);
        if (!grid) {
            if (!first_failure) first_failure = grid.error();
            skipped.push_back(name);
            continue;
        }
        ++read;
        if (std::optional<ChunkError> f = each(name, sheet_index_of(all, name), *grid)) return std::move(*f);
    }
    if (read == 0 && first_failure) return std::move(*first_failure);
    return skipped;
}

// visit_sheets for a builder: `each(name, sheet_index, grid, records)` appends records, which get
// "skipped_sheets" at the end.
template <typename F>
Result<RecordList> build_per_sheet(std::string_view bytes, std::string_view extension,
                                 const std::vector<std::string>& sheet_names, F&& each) {
    RecordList records;
    auto skipped = visit_sheets(bytes, extension, sheet_names,
                                [&](const std::string& name, size_t sheet_index, CellGrid& grid) {
                                    return each(name, sheet_index, grid, records);
                                });
    if (!skipped) return std::move(skipped).error();
    stamp_skipped_sheets(records, *skipped);
    return records;
}

Result<RecordList> build_row_chunks(std::string_view bytes, std::string_view extension, uint64_t rows_per_chunk,
                                  const SheetOptions& sheets,
                                  OutputBudget& budget);

}  // namespace brevora::spreadsheet
