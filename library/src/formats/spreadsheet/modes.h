// The spreadsheet modes beyond rows: whole sheets, tables, semantic groups, sliding windows and
// print areas, and the lazy stream over any of them. The builders take their sizes as the entry
// points checked them (modes/arg_rules.h): every size greater than 0, an overlap less than its
// window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk_stream.h"
#include "formats/spreadsheet/options.h"
#include "formats/spreadsheet/workbook.h"
#include "base/result.h"

namespace brevora::spreadsheet {

// One block of consecutive non-empty rows, in sheet coordinates (inclusive).
struct DataRegion {
    uint64_t start_row = 0, end_row = 0, start_col = 0, end_col = 0;
};

// A named cell range of an OpenDocument spreadsheet lying on one sheet.
struct OdsNamedRange {
    std::string name;
    uint64_t start_row = 0, end_row = 0, start_col = 0, end_col = 0;
};

// What one sheet's records are cut under: the sheet, the caller's options, and the call's budget,
// chunk count and output.
struct SheetCut {
    const CellGrid& grid;
    const std::string& sheet_name;
    size_t sheet_index;
    bool include_headers;
    bool skip_empty_rows;
    uint64_t max_chunk_chars;
    OutputBudget& budget;
    uint64_t& chunk_index;
    RecordList& out;
};

std::vector<DataRegion> detect_contiguous_regions(const CellGrid& grid);

// The table names of a sheet (1-based `sheet_number`): table parts of an OOXML sheet, named
// ranges of an OpenDocument one.
Result<std::vector<std::string>> get_named_table_names_for_sheet(std::string_view data, std::string_view ext,
                                                                 size_t sheet_number, std::string_view sheet_name);

// The named ranges of content.xml lying on the sheet, in document order; never fails.
std::vector<OdsNamedRange> get_ods_named_ranges_for_sheet(std::string_view content, std::string_view sheet_name);

// The sheet named by the address of an OpenDocument named range ("$'My.Sheet'.$A$1" lies on
// My.Sheet).
std::string ods_address_sheet(std::string_view address);

namespace table_region {

struct TableInfo {
    std::vector<std::string> column_names;
    std::optional<std::string> name;
    uint64_t start_row = 0, end_row = 0, start_col = 0, end_col = 0;
    bool is_named_table = false;
    bool from_table_part = false;
};

using EntryReader = Result<std::optional<std::string>> (*)(zip::Archive&, std::string_view);

// Reads an entry whole; the same reader as spreadsheet::read_zip_entry.
inline constexpr EntryReader read_zip_entry = &spreadsheet::read_zip_entry;

std::vector<TableInfo> build_heuristic_tables(const std::vector<spreadsheet::DataRegion>& regions);

// The sheet's table part paths in relationship order. `parts` resolves the sheet's own part.
Result<std::vector<std::string>> table_part_paths(zip::Archive& archive, spreadsheet::SheetParts& parts,
                                                  std::string_view sheet_name, size_t sheet_number,
                                                  EntryReader read);

// One table part: a table, nothing (no readable reference, or a binary part), or
// "Failed to parse table XML: {}".
Result<std::optional<TableInfo>> read_table_part(std::string_view path, std::string_view bytes);

void apply_ods_names(std::vector<TableInfo>& tables, std::vector<spreadsheet::OdsNamedRange> ranges);

// Sheet columns start_col..end_col of one grid row (empty cells where the grid has none).
spreadsheet::SlicedRow get_row_values(const spreadsheet::CellGrid& grid, spreadsheet::RowView row, uint64_t start_col,
                                 uint64_t end_col);

// n header names from a row's cells ("Column {i + 1}" for a blank or missing one).
std::vector<std::string> build_headers_from_cells(const spreadsheet::CellGrid& grid, const spreadsheet::SlicedRow& cells,
                                                  size_t n);

// The package readers one call shares: the archive is opened, and xl/workbook.xml, its
// relationships and content.xml are read, once per call.
class Package {
public:
    Package(std::string_view data, std::string_view ext);
    bool open() const { return archive_ != nullptr; }
    zip::Archive& archive() { return *archive_; }
    spreadsheet::SheetParts& parts() { return *parts_; }
    // content.xml (read once): null when missing.
    Result<const std::string*> content();
    // The sheet's table names (spreadsheet::get_named_table_names_for_sheet).
    Result<std::vector<std::string>> table_names(size_t sheet_number, std::string_view sheet_name);

private:
    std::string ext_;
    zip::DecompressionBudget budget_;
    std::unique_ptr<zip::Archive> archive_;
    std::unique_ptr<spreadsheet::SheetParts> parts_;
    std::optional<Result<std::optional<std::string>>> content_;
};

Result<RecordList> build_table_chunks(std::string_view data, std::string_view ext, const SheetOptions& sheets,
                                                    uint64_t max_chunk_chars, OutputBudget& budget);

}  // namespace table_region

namespace sheet {
Result<RecordList> build_sheet_chunks(std::string_view bytes, std::string_view extension,
                                                    const SheetOptions& sheets, uint64_t max_chunk_chars, OutputBudget& budget);
}

namespace semantic {

struct Line {
    uint64_t row;
    std::string text;
};

// Lines into runs of at most 1,500 characters (Unicode scalar values); a longer line is a run
// of its own. Each run is a [begin, end) range of line positions.
std::vector<std::pair<size_t, size_t>> split_runs(const std::vector<Line>& lines);
std::string join_run(const std::vector<Line>& lines, std::pair<size_t, size_t> run);

Result<RecordList> build_semantic_chunks(std::string_view bytes, std::string_view extension,
                                                       uint64_t rows_per_chunk, const SheetOptions& sheets,
                                                       OutputBudget& budget);
}  // namespace semantic

namespace sliding_window {
// Windows of window_size rows (greater than 0), each sharing overlap (less than window_size) rows
// with the one before.
Result<RecordList> build_sliding_window_chunks(std::string_view bytes, std::string_view extension,
                                               uint64_t window_size, uint64_t overlap, const SheetOptions& sheets,
                                               OutputBudget& budget);
}

namespace page_aware {

struct PrintArea {
    uint64_t first_row, first_col, last_row, last_col;
};

// The print areas of xl/workbook.xml by sheet name (localSheetId is a position in the part's own
// sheet list), or the part's read and parse failures.
Result<std::vector<std::pair<std::string, std::vector<PrintArea>>>> read_print_areas(std::string_view bytes);

// Header names of a region: from the header row's cells when there is one, else "Column {p + 1}".
std::vector<std::string> build_headers(const spreadsheet::CellGrid& grid, const spreadsheet::SlicedRow* header_row,
                                       size_t col_count);
// Sheet columns first..last of a grid row, empty cells where the grid has none.
spreadsheet::SlicedRow row_slice_with_fill(const spreadsheet::CellGrid& grid, spreadsheet::RowView row, uint64_t first_col,
                                      uint64_t last_col);

// "A1:D20" style reference of an area.
std::string area_ref(const PrintArea& area);

Result<RecordList> build_page_aware_chunks(std::string_view bytes, std::string_view extension,
                                                         const SheetOptions& sheets, uint64_t max_chunk_chars,
                                                         OutputBudget& budget);
}  // namespace page_aware

namespace stream {

// One sheet read for the row and window streams: its grid (cells, not text) and which grid rows
// are data rows.
struct SheetData {
    std::string name;
    std::vector<std::string> headers;
    spreadsheet::CellGrid grid;
    size_t first = 0;           // first data position
    bool skip_empty = false;    // data rows are the stored rows from `first` on
    size_t begin_stored = 0;    // with skip_empty: index into the grid's stored rows
    size_t count = 0;           // data rows
    size_t sheet_index = 0;
    size_t col_count = 0;
    Json header_json;
    // Grid position of data row k.
    size_t position(size_t k) const {
        return skip_empty ? grid.stored_rows()[begin_stored + k] : first + k;
    }
};

struct PreRead {
    std::vector<SheetData> sheets;
    std::vector<std::string> skipped;
};

Result<PreRead> parse_sheets_for_streaming(std::string_view bytes, std::string_view extension,
                                           std::vector<std::string> sheet_names, bool skip_empty_rows);

// What every record of one cut shares: the rows per chunk (or per window), the overlap, whether
// rows are written under their header, and the skipped sheets.
struct CutContext {
    uint64_t size;
    uint64_t overlap;
    bool include_headers;
    const Json& skipped;
};

// The record of data rows [begin, end) of a sheet in the row or window form.
ChunkRecordInput row_record(const SheetData& s, size_t begin, size_t end, uint64_t chunk_index,
                            const CutContext& cut);
ChunkRecordInput window_record(const SheetData& s, size_t begin, size_t end, uint64_t window_index,
                               uint64_t chunk_index, const CutContext& cut);

// An upper bound of the text of all chunks over data rows cut into windows of `size` rows, each
// `size - overlap` rows after the one before, to the last that starts on a row.
uint64_t total_chunk_bound(const SheetData& s, uint64_t size, uint64_t overlap, bool include_headers);

ChunkError build_err(ChunkError f);

// The stream of a mode: the row and window forms pre-read the cells and format one chunk per
// pull; the other modes hand out their finished records. The options come checked by the format
// table (the stream rules of modes/arg_rules.h, then the mode). Every failure comes from this call.
Result<std::unique_ptr<ChunkSource>> stream_from_bytes(std::string_view bytes, std::string_view extension,
                                                       const Options& options);

}  // namespace stream

}  // namespace brevora::spreadsheet
