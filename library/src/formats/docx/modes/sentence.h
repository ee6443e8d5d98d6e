// Sentence mode: every paragraph split into sentences by rules of its own (terminal punctuation,
// a space and a capital, with exceptions for abbreviations, short numbers and initials), grouped
// by a fixed count across paragraph boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "formats/docx/modes/records.h"

namespace brevora::docx::sentence {

struct IndexedSentence {
    std::string text;  // white space collapsed
    uint64_t paragraph_index = 0;
    std::optional<uint32_t> heading_level;
    bool is_heading = false;
    bool is_list = false;
    bool is_table = false;
};

std::vector<IndexedSentence> split_paragraph_sentences(const IndexedParagraph& paragraph);

// Groups of `sentences_per_chunk` (at least 1) sentences joined by one space; the last holds the rest.
RecordList build_sentence_chunks(std::vector<IndexedSentence> sentences, uint64_t sentences_per_chunk);

Result<ChunkList> chunk(ByteView bytes, OutputBudget& output, uint64_t sentences_per_chunk);

// The picture chunks of every picture reference first, then the sentence chunks.
Result<ChunksWithImages> chunk_with_images(ByteView bytes, OutputBudget& output, uint64_t sentences_per_chunk);

}  // namespace brevora::docx::sentence
