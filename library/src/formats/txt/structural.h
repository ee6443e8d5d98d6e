// The default plain-text mode: headings, lists, tables and code blocks as units, prose gathered
// into paragraphs of at most 1200 bytes, short prose folded into its neighbour.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chunk.h"
#include "result.h"

namespace brevora::txt::structural {

Result<RecordList> build_chunks_from_txt_bytes(ByteView data);

// Turns the waiting prose parts into at most one record and empties them.
void flush_prose(RecordList& records, const std::optional<std::string>& section_heading,
                 std::vector<std::string>& prose_parts, size_t& prose_len);

}  // namespace brevora::txt::structural
