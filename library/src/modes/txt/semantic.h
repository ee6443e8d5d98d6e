// The plain-text "semantic" mode: related paragraphs joined into "semantic" chunks with the
// reasons for each join; headings, lists, tables and code blocks as records of their own. The
// scheme and the family differences are in modes/semantic.h and modes/semantic_families.h.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "modes/semantic.h"
#include "base/result.h"

namespace brevora::txt::semantic {

using SemPart = modes::semantic::SemPart;
using SemAccum = modes::semantic::SemAccum;

// Never fails: whatever the bytes, a list (possibly empty).
Result<RecordList> build_semantic_chunks(ByteView data);

// The "semantic" record of a finished chunk; consumes the accumulator.
ChunkRecordInput finalize(SemAccum acc, uint64_t chunk_index, uint64_t total_input_blocks);

}  // namespace brevora::txt::semantic
