// What every spreadsheet mode shares: opening a workbook with its faults contained, reading a
// sheet's grid, the package helpers, the chunk record, cell text and row lines, reference
// parsing, the text budget and the row mode.
//
// Failures are message texts (`Failure`); the entry points choose the ChunkError case from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "chunk.h"
#include "formats/xlsx/reader/workbook.h"
#include "json.h"
#include "platform/expected.h"
#include "platform/zip_archive.h"

namespace brevora::xlsx::common {

struct Failure {
    std::string message;
};
template <typename T>
using Outcome = Expected<T, Failure>;

using reader::CellGrid;
using reader::CellValue;
using reader::RowView;

struct XlsxChunkRecord {
    std::string content;
    std::string content_type;
    Json metadata;
};
using Records = std::vector<XlsxChunkRecord>;

// ---- Opening and reading -------------------------------------------------------------------

// The package the reader is handed: "ods" gets a "mimetype" entry when it has no openable one;
// every other extension gets xl/workbook.xml without its non-worksheet sheets when that applies.
// Never fails; the bytes stay borrowed.
reader::Package repaired_bytes(std::string_view bytes, std::string_view extension);

// Repairs, then detects and opens. Every exception inside the reader becomes "Failed to open
// workbook: malformed or unsupported spreadsheet (parser panic)"; after a failed detection the
// extension's own reader gives the message ("Failed to open workbook: Xlsx error: ...").
Outcome<reader::WorkbookPtr> open_spreadsheet_from_bytes(std::string_view bytes, std::string_view extension);

// The sheet's grid, or "Failed to read sheet '{}': {}" (a contained fault: "... malformed or
// unsupported spreadsheet data (parser panic)").
Outcome<CellGrid> read_worksheet_range(reader::Workbook& workbook, std::string_view sheet);

// An entry by exact name: nothing when missing; "Failed to open '{}' in xlsx archive: {}" or
// "Failed to read '{}': {}" otherwise.
Outcome<std::optional<std::string>> read_zip_entry(zip::Archive& archive, std::string_view name);

// The part path of a sheet (relative to "xl/") through xl/workbook.xml and its relationships;
// nothing on any failure.
std::optional<std::string> resolve_sheet_part(zip::Archive& archive, std::string_view sheet);

// Sets "skipped_sheets" on every record (kept in place when present, else appended).
void stamp_skipped_sheets(Records& records, const std::vector<std::string>& skipped);

// ---- Cell text and rows ----------------------------------------------------------------------

std::string cell_to_string(const CellGrid& grid, const CellValue& cell);
void append_cell_text(const CellGrid& grid, const CellValue& cell, std::string& out);
// The float and serial date-time rules on their own.
std::string float_text(double v);
std::string date_time_text(double serial, bool date1904);

// (is a header, position of the first row holding a non-empty cell); (false, height) for a grid
// without cells.
std::pair<bool, size_t> detect_header_row(const CellGrid& grid);
std::vector<std::string> header_names(const CellGrid& grid, std::pair<bool, size_t> header);
size_t first_data_position(const CellGrid& grid, std::pair<bool, size_t> header, bool skip_empty_rows);

void serialize_row_kv(const CellGrid& grid, const std::vector<std::string>& names, RowView row, std::string& out);
void serialize_row_values(const CellGrid& grid, RowView row, size_t col_count, std::string& out);
// Grid rows by position, one line each, joined by "\n".
std::string build_chunk_content(const CellGrid& grid, const std::vector<size_t>& rows,
                                const std::vector<std::string>& names, bool include_headers, size_t col_count);
// Lines packed into parts of at most max_chunk_chars bytes (a longer line is a part of its own).
std::vector<std::vector<std::string>> split_content_lines(std::vector<std::string> lines, uint64_t max_chunk_chars);

std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view text);
std::optional<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> parse_range_ref(std::string_view text);
std::optional<std::pair<uint64_t, uint64_t>> parse_ods_cell_ref(std::string_view text);

// ---- Text budget -----------------------------------------------------------------------------

// Text one call may write: the larger of 1 GiB and 64 bytes per input byte. Builders count what
// they will write from the cells present before writing it.
class TextBudget {
public:
    explicit TextBudget(size_t input_bytes);
    // False (and `failure()` says so) once more than the limit has been asked for.
    bool take(uint64_t bytes);
    Failure failure() const;

private:
    uint64_t limit_;
    uint64_t used_ = 0;
};

// Upper bound of one cell's text, without writing it.
uint64_t cell_text_bound(const CellGrid& grid, const CellValue& cell);

// ---- Sheet selection and the row mode ---------------------------------------------------------

// The sheets to process: every sheet when `requested` is empty, else the requested names (each
// must exist: "Sheet '{}' not found").
Outcome<std::vector<std::string>> choose_sheets(const std::vector<std::string>& all,
                                                const std::vector<std::string>& requested);
size_t sheet_index_of(const std::vector<std::string>& all, std::string_view name);

Outcome<Records> build_row_chunks(std::string_view bytes, std::string_view extension, uint64_t rows_per_chunk,
                                  bool include_headers, std::vector<std::string> sheet_names, bool skip_empty_rows);

}  // namespace brevora::xlsx::common
