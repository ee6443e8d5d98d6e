// Tables: rows and cells found without looking inside nested tables, each nested table folded into
// its cell as one more text with rows joined by " / ".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/blocks/html/source.h"

namespace brevora::text::html {

// One line per row (joined by `row_separator`), cells joined by " | ", th cells before td cells;
// none when the table has no row with a cell. Rows and cells are found without looking inside nested
// tables; a row or cell whose end tag is left out ends where the next row or cell (or a table
// section) starts, or at an end tag of what holds it. Tables nested deeper than
// limits::HTML_TABLE_NESTING_MAX are not rendered as tables: their text stays in the cell.
std::optional<std::string> render_table_with(std::string_view raw, std::string_view row_separator);

}  // namespace brevora::text::html

namespace brevora::text::html::detail {

// `depth`: how many tables enclose this one. With `outside`, what the table holds outside its rows
// and cells (its caption, and text or elements that browsers show before the table) is written
// there as text, empty when there is none.
std::optional<std::string> render_table(const Source& raw, std::string_view row_separator, size_t depth,
                                        std::string* outside = nullptr);
// What render_table writes to `outside`, without reading the cells: for a table read as the blocks
// of its cells, whose rendered rows would be dropped.
std::string text_outside_cells(const Source& raw);

// The cells of a table that lays a page out rather than holding data: every row has one cell at
// most (nested tables not counted), and the table has one cell only, or its cells hold
// paragraphs, lists or headings. Their inner HTML in document order; none for any other table.
std::optional<std::vector<Source>> layout_cells(const Source& raw);

}  // namespace brevora::text::html::detail
