// The modes of the three text families (plain text, Markdown, HTML) over a document's bytes: each
// family offers the document modes (DOCUMENT_MODES) and builds the one asked for. The mode
// arguments are taken as they are (the call was checked where it entered); any other mode is InvalidArgument
// "Unknown {TXT|MD|HTML} mode: {name}".
#pragma once

#include "base/chunk.h"
#include "base/output_budget.h"
#include "base/result.h"
#include "modes/mode.h"
#include "text/blocks/markdown/spanned_record.h"

namespace brevora::modes {

Result<RecordList> txt_records(ByteView data, const ModeParams& params);
// Markdown keeps each record's block span.
Result<text::markdown::SpannedRecordList> md_records(ByteView data, const ModeParams& params);
// With `counted`, the HTML blocks are charged to it as they are read (text::html::parse_html_blocks).
Result<RecordList> html_records(ByteView data, const ModeParams& params, OutputBudget* counted = nullptr);

}  // namespace brevora::modes
