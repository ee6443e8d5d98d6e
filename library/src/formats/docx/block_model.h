// The records of the main-part walker and the heading-level rule shared by the Word modes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora::docx {

// A picture met in a drawing: relationship id and optional description.
using PictureEntry = std::pair<std::string, std::optional<std::string>>;

// A hyperlink in a rendered table: the bytes of its text in the table's `text`.
struct TableLinkSpan {
    size_t start = 0;
    size_t end = 0;
    std::string rel_id;
};

// One paragraph (or line segment of one), one rendered top-level table, or one imported part.
// An emphasis marker ("*", "**" or "***") the walker wrote into a paragraph's text.
struct EmphasisMark {
    size_t at = 0;
    size_t size = 0;
};

struct DocxBlock {
    std::string text;
    std::vector<EmphasisMark> emphasis;  // the markers in `text`, in order (none in code)
    std::vector<PictureEntry> images;
    std::vector<std::string> footnote_ids;
    std::vector<std::string> endnote_ids;
    std::vector<std::pair<std::string, std::string>> hyperlinks;  // (link text, relationship id)
    std::vector<TableLinkSpan> table_links;  // a table's links, in text order
    std::optional<std::string> style;
    std::optional<std::string> first_image_alt;
    std::optional<std::string> first_image_rel_id;
    std::optional<std::string> alt_chunk_rel_id;
    std::optional<uint32_t> outline_level;
    std::optional<uint32_t> num_id;
    bool is_table = false;
    bool has_drawing = false;
    bool is_list = false;
    bool page_break = false;
    bool section_break = false;
    bool rendered_page_break = false;
    uint8_t list_level = 0;
};

using BlockList = std::vector<DocxBlock>;

// The break a paragraph carries; when a block has several, the first of this list wins.
enum class PageBreakKind : uint8_t { Explicit = 0, Section = 1, Rendered = 2 };

// One paragraph or rendered table lowered for the paragraph modes: white space collapsed, never
// shorter than 10 bytes.
struct ParagraphEvent {
    std::string text;
    std::optional<uint32_t> heading_level;  // absent for tables
    bool is_heading = false;
    bool is_list = false;
    bool is_table = false;
    bool is_code = false;  // lines kept as they stand: indented, joined by line feeds
    std::optional<PageBreakKind> break_kind;  // absent for tables
};

// A paragraph event with its 0-based position among the kept events.
struct IndexedParagraph {
    uint64_t index = 0;
    std::string text;
    std::optional<uint32_t> heading_level;
    bool is_heading = false;
    bool is_list = false;
    bool is_table = false;
    bool is_code = false;
};

// Whether a paragraph style id is a code style: its lower-cased form holds "code" ("SourceCode",
// "HTMLCode", ...).
bool is_code_style(const std::optional<std::string>& style);

// A paragraph shown as code: of a code style, and not a heading, list item or picture.
bool is_code_paragraph(const DocxBlock& b);

// A code paragraph's text without the blank lines before its first line and the white space after
// its last: the blanks that open its first line are indentation and stay.
std::string_view trim_code(std::string_view text);

// The level of a heading style id ("Heading2" 2, "Title" 1, ...), else the outline level + 1.
// Outline level 9 is body text and gives no level.
std::optional<uint32_t> docx_heading_level(const std::optional<std::string>& style,
                                           std::optional<uint32_t> outline_level);

}  // namespace brevora::docx
