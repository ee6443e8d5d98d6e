// The Word default mode, plain and with pictures.
#pragma once

#include <string>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "base/result.h"

namespace brevora::docx::structural {

Result<ChunkList> chunk(ByteView bytes, OutputBudget& output);
Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output);

}  // namespace brevora::docx::structural
