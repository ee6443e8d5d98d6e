// The slide text model of the chunking modes, the chunk record of every presentation mode with its
// own kind list, and the metadata object of a slide chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/json.h"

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

// Kinds of presentation records. Not the shared RecordKind: there is no "code_block".
enum class PptxRecordKind : uint8_t {
    PlainParagraph = 0,
    Heading = 1,
    BulletList = 2,
    Table = 3,
    LongSingleParagraph = 4,
    ShortDisconnectedParagraph = 5,
    Semantic = 6,
    Section = 7,
    SlidingWindow = 8,
    Sentence = 9,
    PageAware = 10,
};

// The content type the kind names: the shared RecordKind's name of the same kind.
std::string_view pptx_record_kind_name(PptxRecordKind kind);

struct ChunkRecordInput {
    std::string content;
    Json metadata;
    PptxRecordKind kind = PptxRecordKind::PlainParagraph;
};
using PptxRecords = std::vector<ChunkRecordInput>;

// Moves each record into a Chunk whose content type is the kind's name; nothing else changes.
ChunkList to_chunks(PptxRecords records);

// {"slide_number": N, "slide_range": [N, N], "slide_title", "section_heading",
//  "document_metadata": {"source_type": "pptx", "total_slides": T}}, absent texts as null.
Json pptx_metadata(uint64_t slide_number, std::optional<std::string> title, std::optional<std::string> section_heading,
                   uint64_t total_slides);

// {"source_type": "pptx", "total_slides": T}.
Json pptx_document_metadata(uint64_t total_slides);

}  // namespace brevora::pptx
