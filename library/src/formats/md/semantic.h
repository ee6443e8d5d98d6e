// The Markdown "semantic" mode: related paragraphs and lists grouped.
#pragma once

#include "chunk.h"
#include "formats/md/spanned_record.h"
#include "result.h"

namespace brevora::md::semantic {

// A failure is a Parse error carrying the builder's text.
Result<SpannedRecordList> build_semantic_chunks(ByteView data);

}  // namespace brevora::md::semantic
