// The default HTML mode: headings, code, tables and lists as records of their own, paragraphs
// gathered into prose of at most 1200 bytes, short prose folded into the prose before it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/chunk.h"
#include "base/json.h"
#include "base/output_budget.h"
#include "base/result.h"

namespace brevora::modes::html::structural {

// Records in document order (no "chunk_index"); never fails. With `counted`, the blocks are charged
// to it as they are read.
Result<RecordList> build_chunks_from_html_bytes(ByteView data, OutputBudget* counted = nullptr);

// Turns the waiting prose parts into at most one record, with `metadata` (html_metadata of the
// current section heading, its document entry null) and `document`, and empties them.
void flush_prose(RecordList& records, const Meta& metadata, const SharedDocument& document,
                 std::vector<std::string>& prose_parts, size_t& prose_len);

}  // namespace brevora::modes::html::structural
