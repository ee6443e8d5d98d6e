// A workbook as Markdown: one "## {sheet}" section with a pipe table per sheet holding cells,
// sections separated by "\n\n---\n\n"; the picture form adds each sheet's picture references.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/call_context.h"
#include "formats/spreadsheet/workbook.h"

namespace brevora::spreadsheet::to_markdown {

// The Markdown of every sheet, or the opening failure / the first read failure when no sheet
// could be read; its tables are counted against `budget`, the call's output budget (made here
// when the caller has none).
Result<std::string> to_markdown(std::string_view bytes, std::string_view extension, OutputBudget& budget);
Result<std::string> to_markdown(std::string_view bytes, std::string_view extension);

// As to_markdown, with the workbook's pictures: each sheet's picture references ("![](name)") follow
// its table; a sheet with pictures but no cells gets its heading and the references. Pictures of
// every sheet are listed once each, in order of first placement.
Result<MarkdownWithImages> to_markdown_with_images(std::string_view bytes, std::string_view extension,
                                                  OutputBudget& budget);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view bytes, std::string_view extension);

// One sheet's section from its grid (the empty text for a grid without cells).
std::string render_grid_section(std::string_view sheet, const spreadsheet::CellGrid& grid);

// "|" as "\|", CR and LF each as one space.
std::string escape_md_cell(std::string_view text);

}  // namespace brevora::spreadsheet::to_markdown
