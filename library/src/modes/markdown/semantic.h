// The Markdown "semantic" mode: related paragraphs and lists joined into "semantic" chunks with
// the reasons for each join and the span of blocks they cover; headings, code blocks and tables
// as records of their own. The scheme and the family differences are in modes/semantic.h and
// modes/semantic_families.h.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "modes/semantic.h"
#include "base/result.h"

namespace brevora::md::semantic {

using SemPart = modes::semantic::SemPart;
using SemanticAccum = modes::semantic::SemAccum;

// Never fails: whatever the bytes, a list (possibly empty).
Result<SpannedRecordList> build_semantic_chunks(ByteView data);

// The "semantic" record of a finished chunk, spanning the accumulator's blocks; consumes it.
SpannedRecord finalize(SemanticAccum acc, uint64_t chunk_index, uint64_t total_input_blocks);

}  // namespace brevora::md::semantic
