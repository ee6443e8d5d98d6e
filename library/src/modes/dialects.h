// The modes of the three text dialects (plain text, Markdown, HTML) over a document's bytes: each
// dialect offers the document modes (DOCUMENT_MODES) and builds the one asked for. The mode
// arguments are taken as they are (the call was checked where it entered); any other mode is InvalidArgument
// "Unknown {TXT|MD|HTML} mode: {name}". One file per dialect (dialect_txt.cpp, dialect_md.cpp,
// dialect_html.cpp), so their engines' templates compile side by side.
#pragma once

#include "base/chunk.h"
#include "base/output_budget.h"
#include "base/result.h"
#include "modes/mode.h"
#include "modes/source.h"
#include "text/blocks/markdown/spanned_record.h"

namespace brevora::modes {

// The records of an engine that keeps block spans, for the dialects whose records carry none.
inline Result<RecordList> drop_spans_of(Result<text::markdown::SpannedRecordList> records) {
    if (!records) return std::move(records).error();
    return drop_spans(std::move(records).value());
}

Result<RecordList> txt_records(ByteView data, const ModeParams& params);
// Markdown keeps each record's block span.
Result<text::markdown::SpannedRecordList> md_records(ByteView data, const ModeParams& params);
// With `counted`, the HTML blocks are charged to it as they are read (text::html::parse_html_blocks).
Result<RecordList> html_records(ByteView data, const ModeParams& params, OutputBudget* counted = nullptr);

}  // namespace brevora::modes
