// Overlapping windows of data rows ("row_window" records).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/csv/options.h"
#include "formats/csv/reading.h"
#include "base/result.h"

namespace brevora::csv {

// Windows of min(window_size, rows left) rows, starting every window_size - overlap rows, until
// the start passes the last row; window_size greater than 0, overlap less than window_size.
Result<RecordList> build_sliding_window_chunks(ByteView data, const Options& options);

}  // namespace brevora::csv
