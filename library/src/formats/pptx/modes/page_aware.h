// The page-aware mode: a slide is a page, and every paragraphs_per_page consecutive slides with
// text make one chunk (no size cap).
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"

namespace brevora::pptx::page_aware {

// "No slides found" for a deck without slide parts; paragraphs_per_page is at least 1.
Result<RecordList> build_page_aware_chunks(ByteView bytes, uint64_t paragraphs_per_page);

}  // namespace brevora::pptx::page_aware
