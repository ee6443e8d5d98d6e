// The Word default mode, plain and with pictures.
#pragma once

#include <string>

#include "base/chunk.h"
#include "formats/docx/failure.h"

namespace brevora::docx::structural {

Outcome<ChunkList> chunk(ByteView bytes);
Outcome<ChunksWithImages> chunk_with_images(ByteView bytes);

}  // namespace brevora::docx::structural
