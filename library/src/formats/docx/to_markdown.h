// Markdown of a Word package: the walker's blocks rendered with the side parts (notes, list
// kinds, link targets, page headers), with or without the pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "formats/docx/side_parts.h"
#include "formats/docx/images_rels.h"
#include "base/result.h"
#include "codecs/zip_archive.h"

namespace brevora::docx::markdown {

struct AuxParts {
    NotesMap footnotes;
    NotesMap endnotes;
    std::unordered_map<uint32_t, bool> numbering;  // numId -> numbered (false: bullets)
    std::unordered_map<std::string, std::string> hyperlinks;
    RelationshipMap image_rels;
    std::string page_headers;  // distinct header texts joined by " | "
};

// The side parts, or the first failure of the fixed parts (footnotes, endnotes, numbering,
// relationships).
Result<AuxParts> read_aux(zip::Archive& archive);

// numId -> numbered, from the level-0 number format of each list's abstract definition.
std::unordered_map<uint32_t, bool> parse_numbering_xml(std::string_view xml_text);

Result<std::string> to_markdown(ByteView bytes, OutputBudget& output);
Result<MarkdownWithImages> to_markdown_with_images(ByteView bytes, OutputBudget& output);

}  // namespace brevora::docx::markdown
