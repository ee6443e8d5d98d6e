// A presentation as one Markdown text, with or without its pictures: the title, then each
// section's heading before its first slide and each slide's Markdown, the pieces divided by
// "\n\n---\n\n".
#pragma once

#include "base/chunk.h"
#include "formats/pptx/path_check.h"

namespace brevora::pptx::markdown {

// Failures: "Not a valid PPTX zip: PPTX is not a valid zip: {}", a slide part that is missing or
// unreadable (archive.h messages), "PPTX slide XML parse error: {}". Nothing partial is returned.
Result<std::string> to_markdown(ByteView bytes);

// The same text with pictures written "![](name)", and the pictures in order of first reference,
// each name once. The same failures.
Result<MarkdownWithImages> to_markdown_with_images(ByteView bytes);

}  // namespace brevora::pptx::markdown
