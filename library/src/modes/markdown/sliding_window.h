// The Markdown "sliding_window" mode: overlapping windows of blocks.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/result.h"

namespace brevora::md::sliding_window {

// A failure is a Parse error carrying the builder's text.
Result<SpannedRecordList> build_sliding_window_chunks(ByteView data, uint64_t window_size, uint64_t overlap);

}  // namespace brevora::md::sliding_window
