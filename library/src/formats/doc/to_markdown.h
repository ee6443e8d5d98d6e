// Markdown of a Word document with its pictures.
#pragma once

#include <string>
#include <vector>

#include "base/chunk.h"
#include "modes/office97/markdown.h"
#include "base/result.h"

namespace brevora::doc {

// Writes the text of body paragraphs and list items as Markdown literal text: a line that opens
// with "#", ">", "-" or "1." stays text rather than becoming a heading, quote or list item.
// Headings keep their text as written; tables are Markdown already.
void escape_body_text(modes::office97::DocParagraph& paragraph);

// The Markdown of a Word document's paragraphs, their body text escaped.
std::string render_markdown(std::vector<modes::office97::DocParagraph> paragraphs);

// The Markdown of a Word document with a "![](name)" paragraph after the text unit of each inline
// picture, then the pictures without a unit, then the side stories; and its pictures, the first of
// each name. Parse errors: the document cannot be loaded. Unreadable pictures are left out.
Result<MarkdownWithImages> to_markdown_with_images_bytes(ByteView bytes);

}  // namespace brevora::doc
