// The sheet mode: each sheet one chunk (cut only past max_chunk_chars), naming its tables.
#include <algorithm>

#include "formats/spreadsheet/modes.h"

namespace brevora::spreadsheet::sheet {

using spreadsheet::CellGrid;

// Writes the rows of each sheet as lines, then splits them by max_chunk_chars into one or more
// records with the same header and table metadata.
Result<RecordList> build_sheet_chunks(std::string_view bytes, std::string_view extension,
                                                    const SheetOptions& sheets, uint64_t max_chunk_chars, OutputBudget& budget) {
    const bool include_headers = sheets.include_headers, skip_empty_rows = sheets.skip_empty_rows;
    const std::vector<std::string>& sheet_names = sheets.sheet_names;
    // Built once and captured by the callback, which asks it for the table names of each sheet in
    // turn.
    table_region::Package package(bytes, extension);
    uint64_t chunk_index = 0;
    return spreadsheet::build_per_sheet(bytes, extension, sheet_names, [&](const std::string& name, size_t sheet_index,
                                                                      const CellGrid& g, RecordList& records)
                                                                      -> std::optional<ChunkError> {
        if (g.height() == 0 || g.width() == 0 || g.stored_rows().empty()) return std::nullopt;
        const auto header = spreadsheet::detect_header_row(g);
        const std::vector<std::string> names = spreadsheet::header_names(g, header);
        const uint64_t names_total = spreadsheet::names_bytes(names);
        const size_t cols = g.width();
        // header.first tells whether a header row was found and header.second is its position.
        // Without one, data starts at position 0.
        const size_t first = header.first ? header.second + 1 : 0;
        // The rows to write, counted against the output budget before any is written.
        std::vector<size_t> wanted;
        if (skip_empty_rows) {
            const auto& stored = g.stored_rows();
            // The binary search relies on the stored positions being in ascending order: from 0,
            // 1, 4, 7 with first at 2, it takes 4 and 7.
            wanted.assign(std::lower_bound(stored.begin(), stored.end(), first), stored.end());
        } else {
            // Walks every position up to the height, so rows with nothing stored are written too.
            for (size_t p = first; p < g.height(); ++p) wanted.push_back(p);
        }
        // A sheet of nothing but its header row still gives that row, as values.
        const bool header_only = wanted.empty() && header.first;
        if (header_only) wanted.push_back(header.second);
        // Turned off for a lone header row, which would otherwise be written with its own names as
        // headers.
        const bool kv = include_headers && !header_only;
        uint64_t bound = 0;
        // The bound must be given the same kv as row_line below, or it would measure another form
        // of the line.
        for (size_t p : wanted) bound += spreadsheet::line_bound(g, names_total, cols, kv, g.row(p)) + 1;
        if (!budget.take(bound)) return spreadsheet::budget_failure(budget);
        std::vector<std::string> lines;
        lines.reserve(wanted.size());
        for (size_t p : wanted) lines.push_back(spreadsheet::row_line(g, names, g.row(p), kv, cols));
        auto tables = package.table_names(sheet_index + 1, name);
        if (!tables) return std::move(tables).error();
        const Json table_list = spreadsheet::names_json(*tables);
        // The lines are moved into the parts here, so row counts must be taken from the parts
        // afterwards.
        auto parts = spreadsheet::split_content_lines(std::move(lines), max_chunk_chars);
        // Each part repeats the header names in its metadata, so they are charged once per part.
        if (!budget.take(parts.size() * names_total)) return spreadsheet::budget_failure(budget);
        const Json header_json = spreadsheet::names_json(names);
        for (size_t p = 0; p < parts.size(); ++p) {
            ChunkRecordInput rec =
                spreadsheet::sheet_record(spreadsheet::join_lines(parts[p]), RecordKind::Sheet, name, sheet_index);
            Meta& m = rec.metadata;
            m.set(MetaKey::row_count, static_cast<uint64_t>(parts[p].size()));
            m.set(MetaKey::col_count, static_cast<uint64_t>(cols));
            m.set(MetaKey::header_row, MetaValue(header_json));
            m.set(MetaKey::has_named_tables, !tables->empty());
            m.set(MetaKey::named_tables, MetaValue(table_list));
            m.set(MetaKey::chunk_index, chunk_index++);
            m.set(MetaKey::is_split, parts.size() > 1);
            // Parts are numbered from 0 within their sheet, unlike chunk_index, which runs on
            // across sheets. A sheet in one piece has null here.
            m.set(MetaKey::split_part, MetaValue(parts.size() > 1 ? Json(static_cast<uint64_t>(p)) : Json(nullptr)));
            records.push_back(std::move(rec));
        }
        return std::nullopt;
    });
}

}  // namespace brevora::spreadsheet::sheet
