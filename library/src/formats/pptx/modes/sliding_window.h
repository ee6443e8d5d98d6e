// The sliding-window mode: windows of window_size consecutive slides with text, each next window
// window_size - overlap slides on, each window's text cut at 6,000 bytes.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"

namespace brevora::pptx::sliding_window {

// "No slides found" for a deck without slide parts; window_size is at least 1 and overlap below it.
Result<RecordList> build_sliding_window_chunks(ByteView bytes, uint64_t window_size, uint64_t overlap);

}  // namespace brevora::pptx::sliding_window
