// Overlapping windows of data rows ("row_window" records).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/csv/reading.h"
#include "base/result.h"

namespace brevora::csv {

// Windows of min(window_size, rows left) rows, starting every window_size - overlap rows, until
// the start passes the last row.
Result<RecordList> build_sliding_window_chunks(ByteView data, uint64_t window_size, uint64_t overlap,
                                                    bool include_headers, std::optional<uint8_t> delimiter,
                                                    std::string_view encoding_name, bool skip_empty_rows);

}  // namespace brevora::csv
