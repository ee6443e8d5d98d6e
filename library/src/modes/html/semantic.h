// The HTML "semantic" mode: related paragraphs joined into "semantic" chunks with the reasons for
// each join; a heading opens a chunk that the next paragraph joins; code, tables and lists as
// records of their own; records under 20 bytes other than headings dropped. The EPUB reader runs
// it per chapter. The scheme and the family differences are in modes/semantic.h and
// modes/semantic_families.h.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "modes/semantic.h"
#include "base/result.h"

namespace brevora::html::semantic {

using SemPart = modes::semantic::SemPart;
using SemAccum = modes::semantic::SemAccum;

// Never fails: whatever the bytes, a list (possibly empty).
Result<RecordList> build_semantic_chunks(ByteView data);

// The record of a finished chunk ("heading" when it holds only its heading, else "semantic");
// consumes the accumulator.
ChunkRecordInput finalize(SemAccum acc, uint64_t chunk_index, uint64_t total_input_blocks);

// Appends `record` and advances `chunk_index`, unless it is dropped: a record other than a heading
// whose trimmed content is shorter than 20 bytes takes no place and no index.
void emit_chunk(ChunkRecordInput record, RecordList& records, uint64_t& chunk_index);

}  // namespace brevora::html::semantic
