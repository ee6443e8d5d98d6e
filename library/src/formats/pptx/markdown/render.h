// One slide's Markdown model written as Markdown: a "## Slide N[: title]" heading, the blocks in
// order (list items numbered per level, tables as pipe tables, pictures as placeholders or, in
// the picture form, as references to the collected pictures) and the speaker notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pptx/markdown/blocks.h"
#include "formats/pptx/markdown/rels.h"
#include "formats/pptx/picture_store.h"

namespace brevora::pptx {

// A pipe table, the separator row after the first row when `header_row` holds and there are two
// rows or more; "|" in a cell is escaped, line breaks become spaces. Empty when there is no cell.
std::string render_table_md(const std::vector<std::vector<std::string>>& rows, bool header_row);

// The slide's Markdown, trailing white space removed.
std::string slide_to_markdown(uint64_t slide_number, const SlideMarkdownContent& slide);

// As slide_to_markdown, but a picture whose relationship maps to a picture part that can be read
// and named is written "![](name)" and collected into `pictures`; any other stays a placeholder.
std::string slide_to_markdown_with_images(uint64_t slide_number, const SlideMarkdownContent& slide,
                                          const md_rels::PictureTargets& picture_targets, PictureStore& pictures);

}  // namespace brevora::pptx
