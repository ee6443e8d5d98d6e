// Section mode: one chunk per heading section (the text before the first heading is the
// "Preamble"), sections over 2000 bytes cut at line ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/chunk.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "formats/docx/modes/records.h"

namespace brevora::docx::section {

enum class DocumentBlockKind : uint8_t { Paragraph = 0, List = 1, Table = 2, Image = 3, Code = 4 };

struct DocumentBlock {
    std::string text;                         // trimmed (code keeps its indentation), with the picture marker of a picture block
    std::optional<std::string> image_rel_id;  // only for a block with a picture
    std::optional<uint32_t> heading_level;    // only for headings
    DocumentBlockKind kind = DocumentBlockKind::Paragraph;
};

// The heading level of a block: a style whose lower-cased name begins with "heading" gives the
// number after it, read whole (so "Heading 1 Char" and "Heading 0" give none, and the outline
// level is then not consulted); another or no style gives the outline level + 1, except for the
// body-text level 9.
std::optional<uint32_t> section_heading_level(const std::optional<std::string>& style,
                                              std::optional<uint32_t> outline_level);

// Blank blocks without a picture are dropped; list items get no prefix.
std::vector<DocumentBlock> lower_blocks(BlockList blocks);

// The Preamble's records first, then each section's in the order its heading opened.
RecordList build_section_chunks(std::vector<DocumentBlock> blocks);

// The records of one section: its parts joined by "\n"; over 2000 bytes, pieces packed from the
// lines, numbered by "chunk_index"/"total_chunks", a part marked in `whole` (code) packed as one
// when it fits in a piece. The heading path comes joined by " > ".
void emit_section_chunks(RecordList& out, const std::string& title, uint32_t level, const std::string& heading_path,
                         const std::vector<std::string>& parts, const std::vector<bool>& whole = {});

// The mode; with pictures, the picture chunks of the picture blocks come first, in block order,
// then the section chunks.
extern const BlockMode<DocumentBlock> MODE;

}  // namespace brevora::docx::section
