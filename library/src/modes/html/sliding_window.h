// The HTML "sliding_window" mode builder (also run on each chapter of an EPUB book).
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::html::sliding_window {

// A failure is a Parse error: "window_size must be > 0", then "overlap must be < window_size".
Result<RecordList> build_sliding_window_chunks(ByteView data, uint64_t window_size, uint64_t overlap);

}  // namespace brevora::html::sliding_window
