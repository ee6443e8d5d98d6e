// The slide text model of the chunking modes and the metadata object of a slide chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"

namespace brevora::pptx {

// One slide part for chunking.
struct SlideContent {
    // Reading order: one entry per shape with text, one per table, then diagram and chart lines.
    std::vector<std::string> lines;
    std::vector<std::string> diagram_rel_ids;
    std::vector<std::string> chart_rel_ids;
    std::optional<std::string> title;  // the first title placeholder with text
    std::optional<std::string> notes;  // set by read_all_slides only
    bool has_table = false;            // the part holds a table element
    // The entry of `lines` the first table with text produced; "Table: " marks it.
    std::optional<size_t> first_table_line;

    // The slide's one text: the title, then the trimmed non-empty lines (the first table line
    // prefixed "Table: "), joined by "\n"; then "\n\n[Notes]\n" and the notes when there are any.
    std::string all_text() const;
};

// {"slide_number": N, "slide_range": [N, N], "slide_title", "section_heading",
//  "document_metadata": {"source_type": "pptx", "total_slides": T}}, absent texts as null.
Meta pptx_metadata(uint64_t slide_number, std::optional<std::string> title, std::optional<std::string> section_heading,
                   uint64_t total_slides);

// {"source_type": "pptx", "total_slides": T}.
MetaValue pptx_document_metadata(uint64_t total_slides);

}  // namespace brevora::pptx
