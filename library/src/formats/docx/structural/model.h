// The structural document model of the Word default mode: classified elements with page numbers,
// plus the notes, the first header and footer text and the media count of the package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "formats/docx/side_parts.h"
#include "base/json.h"
#include "base/output_budget.h"
#include "base/result.h"
#include "codecs/zip_archive.h"

namespace brevora::docx {

struct DocumentElement {
    uint64_t page_number = 1;
    std::string content;
    std::vector<std::string> footnote_ids;
    std::vector<std::string> endnote_ids;
    std::optional<std::string> image_rel_id;
    std::optional<uint32_t> heading_level;
    RecordKind kind = RecordKind::PlainParagraph;
};

struct ParsedDocument {
    std::vector<DocumentElement> elements;
    Json document_metadata;  // {"header_text", "footer_text", "image_count"}
    NotesMap footnotes;
    NotesMap endnotes;
};

// The model of the package, or the message of the block reading or of a side part.
// Its blocks are counted against `output`, the call's output budget.
Result<ParsedDocument> parse_docx_document(ByteView bytes, zip::DecompressionBudget& budget, OutputBudget& output);

// The kind of a non-table block by its style, level, flags and trimmed text.
RecordKind classify_paragraph(std::string_view trimmed, const std::optional<std::string>& style,
                               std::optional<uint32_t> level, bool is_list, bool has_drawing);

}  // namespace brevora::docx
