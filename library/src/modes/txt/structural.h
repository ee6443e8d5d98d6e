// The default plain-text mode: headings, lists, tables and code blocks as units, prose gathered
// into paragraphs of at most 1200 bytes, short prose folded into its neighbour.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::modes::txt::structural {

Result<RecordList> build_chunks_from_txt_bytes(ByteView data);

// The whole mode over a document's bytes, the final records handed to `sink` in document order,
// a batch at a time and never an empty one, as each slice of about `slice_bytes` of text is read
// (valid UTF-8 without CRs is read in place). Stops when the sink returns false. All batches
// together are build_chunks_from_txt_bytes(data).
void produce_records(ByteView data, size_t slice_bytes, const std::function<bool(RecordList&&)>& sink);

}  // namespace brevora::modes::txt::structural
