// The Markdown "section" mode: blocks grouped under their headings.
#pragma once

#include "chunk.h"
#include "formats/md/spanned_record.h"
#include "result.h"

namespace brevora::md::section {

// A failure is a Parse error carrying the builder's text.
Result<SpannedRecordList> build_section_chunks(ByteView data);

}  // namespace brevora::md::section
