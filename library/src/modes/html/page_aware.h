// The HTML "page_aware" mode builder (also run on each chapter of an EPUB book).
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::html::page_aware {

// A failure (paragraphs_per_page 0) is a Parse error "paragraphs_per_page must be > 0".
Result<RecordList> build_page_aware_chunks(ByteView data, uint64_t paragraphs_per_page);

}  // namespace brevora::html::page_aware
