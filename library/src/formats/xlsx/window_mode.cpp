// The sliding-window mode: overlapping windows of data rows, never crossing sheets. It cuts the
// same pre-read sheets as the window stream, so both give the same chunks.
#include <algorithm>

#include "formats/xlsx/modes.h"

namespace brevora::xlsx::sliding_window {

Result<common::Records> build_sliding_window_chunks(std::string_view bytes, std::string_view extension,
                                                    uint64_t window_size, uint64_t overlap,
                                                    bool include_headers,
                                                    std::vector<std::string> sheet_names,
                                                    bool skip_empty_rows) {
    if (window_size == 0) return ChunkError{"window_size must be greater than 0"};
    if (overlap >= window_size) return ChunkError{"overlap must be less than window_size"};
    const uint64_t step = window_size - overlap;
    auto data = stream::parse_sheets_for_streaming(bytes, extension, std::move(sheet_names), skip_empty_rows);
    if (!data) return std::move(data).error();
    // Windows repeat rows; every window's text counts, so a large overlap over many rows fails
    // clearly instead of exhausting memory.
    OutputBudget budget(bytes.size());
    for (const stream::SheetData& s : data->sheets)
        if (!budget.take(stream::total_chunk_bound(s, window_size, step, include_headers))) return common::budget_failure(budget);
    const Json skipped = common::names_json(data->skipped);
    common::Records records;
    uint64_t chunk_index = 0;
    for (const stream::SheetData& s : data->sheets) {
        uint64_t window_index = 0;
        for (size_t b = 0; b < s.count;) {
            const size_t e = b + static_cast<size_t>(std::min<uint64_t>(window_size, s.count - b));
            records.push_back(stream::window_record(s, b, e, window_size, overlap, window_index++, chunk_index++,
                                                    include_headers, skipped));
            if (step >= s.count - b) break;
            b += static_cast<size_t>(step);
        }
    }
    return records;
}

}  // namespace brevora::xlsx::sliding_window
