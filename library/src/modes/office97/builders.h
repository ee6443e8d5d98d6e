// The six chunk builders of the Word 97-2003 and PowerPoint 97-2003 readers. They see only the
// paragraph model, so both readers call them unchanged; none of them fails.
//
// | builder        | record kind                               | paragraph type              |
// |----------------|-------------------------------------------|-----------------------------|
// | structural     | by kind; short runs merged                | the paragraph's kind name   |
// | sliding window | the mode's name                           | the window's first paragraph|
// | section        | the mode's name                           | "heading" ("normal" before a heading or under "Preamble") |
// | semantic       | the mode's name                           | the group's last paragraph  |
// | sentence       | the mode's name                           | the group's first sentence  |
// | page-aware     | the mode's name                           | the page's first paragraph  |
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/chunk.h"
#include "base/result.h"
#include "modes/office97/context.h"
#include "modes/office97/paragraph.h"
#include "text/text_ops.h"

namespace brevora::modes::office97::builders {

using modes::office97::context::ChunkContext;
using modes::office97::context::Positioned;

// A record with what its metadata is made from beside it: the metadata depends on the document
// (Word or PowerPoint 97-2003) and on the record's place among the call's chunks, so it is made
// when the record becomes a chunk.
struct ParagraphRecord {
    ChunkRecordInput record;          // content and kind; no metadata yet
    std::string_view paragraph_type;  // a kind name or "normal"/"heading" (a literal)
    ChunkContext context;
    size_t chunk_index = 0;  // the record's position in its builder's output
    std::optional<uint8_t> heading_level;
};

// Drops page breaks and paragraphs whose text is blank.
std::vector<Positioned> content_paragraphs(std::vector<Positioned> positioned);

// Lower-cased ASCII words of at least 4 bytes that are not stop words.
text::KeywordSet keyword_set(std::string_view text);

std::vector<ParagraphRecord> build_structural_chunks(std::vector<DocParagraph> paragraphs);
// Fails with the output budget's Parse error once the windows' text passes it.
Result<std::vector<ParagraphRecord>> build_sliding_window_chunks(std::vector<DocParagraph> paragraphs,
                                                             uint64_t window_size, uint64_t overlap);
std::vector<ParagraphRecord> build_section_chunks(std::vector<DocParagraph> paragraphs);
std::vector<ParagraphRecord> build_semantic_chunks(std::vector<DocParagraph> paragraphs);
std::vector<ParagraphRecord> build_sentence_chunks(std::vector<DocParagraph> paragraphs, uint64_t sentences_per_chunk);
std::vector<ParagraphRecord> build_page_aware_chunks(std::vector<DocParagraph> paragraphs, uint64_t paragraphs_per_page);

}  // namespace brevora::modes::office97::builders
