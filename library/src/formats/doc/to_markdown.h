// Markdown of a Word document with its pictures.
#pragma once

#include <string>
#include <vector>

#include "base/chunk.h"
#include "modes/paragraph/markdown.h"
#include "base/result.h"

namespace brevora::doc {

// The Markdown of a Word document with a "![](name)" paragraph after the text unit of each inline
// picture, then the pictures without a unit, then the side stories; and its pictures, the first of
// each name. Parse errors: the document cannot be loaded. Unreadable pictures are left out.
Result<MarkdownWithImages> to_markdown_with_images_bytes(ByteView bytes);

}  // namespace brevora::doc
