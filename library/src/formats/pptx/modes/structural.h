// The structural (default) mode: one chunk per slide with text, long slide texts cut at 1,200
// bytes, a short trailing piece merged back into the piece before it.
#pragma once

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"

namespace brevora::pptx::structural {

// "PPTX is not a valid zip: {}", "No slides found in PPTX archive", or a slide's read failure.
Result<RecordList> build_structural_chunks(ByteView bytes);

}  // namespace brevora::pptx::structural
