// The plain-text "sliding_window" mode builder.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::txt::sliding_window {

Result<RecordList> build_sliding_window_chunks(ByteView data, uint64_t window_size, uint64_t overlap);

}  // namespace brevora::txt::sliding_window
