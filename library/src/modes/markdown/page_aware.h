// The Markdown "page_aware" mode: pages of a fixed number of blocks.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/result.h"

namespace brevora::md::page_aware {

// A failure is a Parse error carrying the builder's text.
Result<SpannedRecordList> build_page_aware_chunks(ByteView data, uint64_t paragraphs_per_page);

}  // namespace brevora::md::page_aware
