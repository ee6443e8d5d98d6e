// The Markdown dialect's mode dispatch, which Markdown and every pipeline format go through, and
// records turned into chunks.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"
#include "modes/mode.h"
#include "text/blocks/markdown/spanned_record.h"

namespace brevora::modes::markdown {

using text::markdown::SpannedRecordList;

// The mode dispatch of Markdown and of every pipeline format: validates the mode arguments
// (InvalidArgument), picks the builder ("default" and "structural" are one mode; an unknown name
// is InvalidArgument "Unknown MD mode: {}") and reports a builder failure as Parse.
Result<SpannedRecordList> build_records_from_bytes(ByteView data, const modes::ModeParams& params);

// Content and metadata moved, content type the kind's name. The second form drops the spans.
ChunkList records_to_chunks(RecordList records);
ChunkList records_to_chunks(SpannedRecordList records);

}  // namespace brevora::modes::markdown
