// The sliding-window mode: overlapping windows of data rows, never crossing sheets. It cuts the
// same pre-read sheets as the window stream, so both give the same chunks.
#include "formats/spreadsheet/modes.h"
#include "modes/window_range.h"

namespace brevora::spreadsheet::sliding_window {

Result<RecordList> build_sliding_window_chunks(std::string_view bytes, std::string_view extension,
                                               uint64_t window_size, uint64_t overlap, const SheetOptions& sheets,
                                               OutputBudget& budget) {
    auto data = stream::parse_sheets_for_streaming(bytes, extension, sheets.sheet_names, sheets.skip_empty_rows);
    if (!data) return std::move(data).error();
    // Windows repeat rows; every window's text counts, so a large overlap over many rows fails
    // clearly instead of exhausting memory.
    for (const stream::SheetData& s : data->sheets)
        if (!budget.take(stream::total_chunk_bound(s, window_size, overlap, sheets.include_headers))) return spreadsheet::budget_failure(budget);
    const Json skipped = spreadsheet::names_json(data->skipped);
    const stream::CutContext cut{window_size, overlap, sheets.include_headers, skipped};
    RecordList records;
    uint64_t chunk_index = 0;
    for (const stream::SheetData& s : data->sheets) {
        (void)modes::each_window(s.count, window_size, overlap, modes::LastWindow::StartsInside,
                                 [&](modes::WindowRange w, uint64_t window_index) {
                                     records.push_back(stream::window_record(s, static_cast<size_t>(w.start),
                                                                             static_cast<size_t>(w.end), window_index,
                                                                             chunk_index++, cut));
                                     return ok_status();
                                 });
    }
    return records;
}

}  // namespace brevora::spreadsheet::sliding_window
