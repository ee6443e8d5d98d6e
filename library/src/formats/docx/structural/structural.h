// The Word default mode, plain and with pictures.
#pragma once

#include <string>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::docx::structural {

Result<ChunkList> chunk(ByteView bytes);
Result<ChunksWithImages> chunk_with_images(ByteView bytes);

}  // namespace brevora::docx::structural
