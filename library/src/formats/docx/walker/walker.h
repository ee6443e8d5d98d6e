// The main-part walker: the main document part, pulled as XML events from its (inflating) ZIP
// entry, becomes a flat list of paragraph, table and imported-part records in document order.
#pragma once

#include <string>
#include <string_view>

#include "base/output_budget.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "codecs/xml_reader.h"

namespace brevora::docx::walker {

// The records, or "Failed to parse word/document.xml stream: {}" with the reader's error text.
// Each record is counted against `budget` (a record's cost and its text) as it is made; past it,
// the budget's error.
Result<BlockList> parse_document_xml_blocks_streaming(xml::Source& source, OutputBudget& budget);

// The same with a budget of its own at the floor.
Result<BlockList> parse_document_xml_blocks_streaming(xml::Source& source);

// The style id, ASCII-lower-cased, begins with "list".
bool is_list_style(std::string_view style);

}  // namespace brevora::docx::walker
