// Semantic mode: consecutive paragraphs grouped by a fixed order of rules (headings open, list
// runs, reference words, shared keywords and short runs join, transition phrases open, 1500 bytes
// at most), then lone headings put in front of the next chunk and headings carried forward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/chunk.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "formats/docx/modes/records.h"

namespace brevora::docx::semantic {

struct SemanticParagraph {
    std::string text;
    std::optional<std::string> image_rel_id;
    std::optional<uint32_t> heading_level;
    bool is_heading = false;
    bool has_image = false;
    bool is_list = false;
    bool is_code = false;  // its lines stay as they stand
};

struct SemanticChunk {
    std::vector<std::string> paragraphs;  // never empty
    std::optional<std::string> heading;
    std::optional<uint32_t> heading_level;
    std::string_view merge_reason;  // one of the eight fixed reason names
};

using KeywordSet = std::unordered_set<std::string>;

// List items get "- " in front, picture blocks the picture marker; a picture-only block is never a
// heading or list item. Blank blocks without a picture are dropped.
std::vector<SemanticParagraph> lower_blocks_to_paragraphs(BlockList blocks);

// Texts collapsed (blank ones dropped), grouped, then the heading merge and carry passes.
RecordList build_semantic_chunks(std::vector<SemanticParagraph> paragraphs);

// Lower-cased runs of ASCII letters of at least 5 bytes that are not stop words.
KeywordSet extract_keywords(std::string_view text);

// The mode; with pictures, the picture chunks of the picture paragraphs come first, then the
// semantic chunks.
extern const BlockMode<SemanticParagraph> MODE;

}  // namespace brevora::docx::semantic
