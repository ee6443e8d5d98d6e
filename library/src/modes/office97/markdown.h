// Markdown of a paragraph list: the one Markdown writer of the Word and PowerPoint binaries.
#pragma once

#include <string>
#include <vector>

#include "modes/office97/paragraph.h"

namespace brevora::modes::office97 {

// Headings as "#", "##" (levels 2 and 3) or "###", list items indented two spaces per level,
// tables and body text as they are, page breaks as "---" rules (trailing ones dropped); parts
// joined by a blank line. Blank paragraphs write nothing. Never fails.
std::string render_paragraphs_markdown(std::vector<DocParagraph> paragraphs);

}  // namespace brevora::modes::office97
