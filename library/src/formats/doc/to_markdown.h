// Markdown of a paragraph list: the one Markdown writer of the Word and PowerPoint binaries.
#pragma once

#include <string>
#include <vector>

#include "base/chunk.h"
#include "modes/paragraph/paragraph.h"
#include "base/result.h"

namespace brevora::doc {

// Headings as "#", "##" (levels 2 and 3) or "###", list items indented two spaces per level,
// tables and body text as they are, page breaks as "---" rules (trailing ones dropped); parts
// joined by a blank line. Blank paragraphs write nothing. Never fails.
std::string render_paragraphs_markdown(std::vector<DocParagraph> paragraphs);

// The Markdown of a Word document with a "![](name)" paragraph after the text unit of each inline
// picture, then the pictures without a unit, then the side stories; and its pictures, the first of
// each name. Parse errors: the document cannot be loaded. Unreadable pictures are left out.
Result<MarkdownWithImages> to_markdown_with_images_bytes(ByteView bytes);

}  // namespace brevora::doc
