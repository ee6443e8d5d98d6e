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
#include "base/result.h"
#include "platform/zip_archive.h"

namespace brevora::docx {

enum class ElementKind : uint8_t {
    PlainParagraph = 0,
    Heading = 1,
    BulletList = 2,
    Table = 3,
    MixedContent = 4,
    CodeBlock = 5,
    FootnoteCaption = 6,
    Image = 7,
    LongSingleParagraph = 8,
    ShortDisconnectedParagraph = 9,
    HeaderFooter = 10,
};

std::string_view element_kind_name(ElementKind kind);

struct DocumentElement {
    uint64_t page_number = 1;
    std::string content;
    std::vector<std::string> footnote_ids;
    std::vector<std::string> endnote_ids;
    std::optional<std::string> image_rel_id;
    std::optional<uint32_t> heading_level;
    ElementKind kind = ElementKind::PlainParagraph;
};

struct ParsedDocument {
    std::vector<DocumentElement> elements;
    Json document_metadata;  // {"header_text", "footer_text", "image_count"}
    NotesMap footnotes;
    NotesMap endnotes;
};

// A structural record: becomes a chunk whose content type is the kind's name.
struct StructuralRecord {
    std::string content;
    Json metadata;
    ElementKind kind = ElementKind::PlainParagraph;
};
using StructuralRecords = std::vector<StructuralRecord>;

// The model of the package, or the message of the block reading or of a side part.
Result<ParsedDocument> parse_docx_document(ByteView bytes, zip::DecompressionBudget& budget);

// The kind of a non-table block by its style, level, flags and trimmed text.
ElementKind classify_paragraph(std::string_view trimmed, const std::optional<std::string>& style,
                               std::optional<uint32_t> level, bool is_list, bool has_drawing);

}  // namespace brevora::docx
