// Sliding-window mode: windows of `window_size` paragraphs, each starting `window_size - overlap`
// paragraphs after the previous; a window over 6000 characters is cut into chunks that share
// its metadata.
#pragma once

#include <cstdint>
#include <vector>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "formats/docx/modes/records.h"

namespace brevora::docx::sliding_window {

// overlap < window_size (checked by the caller). Fails with the output budget's message once the
// windows (their text, and a record's cost per window and per paragraph listed in one) pass it.
Result<RecordList> build_sliding_window_chunks(std::vector<IndexedParagraph> paragraphs, uint64_t window_size,
                                                 uint64_t overlap);

Result<ChunkList> chunk(ByteView bytes, OutputBudget& output, uint64_t window_size, uint64_t overlap);

// The picture chunks of every picture reference first, then the window chunks.
Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output, uint64_t window_size, uint64_t overlap);

}  // namespace brevora::docx::sliding_window
