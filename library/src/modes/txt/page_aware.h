// The plain-text "page_aware" mode builder.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::txt::page_aware {

Result<RecordList> build_page_aware_chunks(ByteView data, uint64_t paragraphs_per_page);

}  // namespace brevora::txt::page_aware
