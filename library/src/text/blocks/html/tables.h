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

// Like extract_tag_blocks, counting only non-void start tags and passing over nested tables whole.
std::vector<std::string_view> extract_blocks_skipping_nested(std::string_view html, std::string_view name);

// The end of the element `name` whose start tag ends at `pos`, nested tables passed over (the end
// of the text when it has none). A row or cell whose end tag is left out ends where the next row
// or cell (or a table section) starts, or at an end tag of what holds it.
size_t find_block_end_skipping(std::string_view html, size_t pos, std::string_view name);

// One line per row (joined by `row_separator`), cells joined by " | ", th cells before td cells;
// none when the table has no row with a cell. Tables nested deeper than
// limits::HTML_TABLE_NESTING_MAX are not rendered as tables: their text stays in the cell.
std::optional<std::string> render_table_with(std::string_view raw, std::string_view row_separator);

}  // namespace brevora::text::html

namespace brevora::text::html::detail {

std::vector<Source> blocks_skipping_nested(const Source& html, std::string_view name);
size_t block_end_skipping(const Source& html, size_t pos, std::string_view name);
// `depth`: how many tables enclose this one. With `outside`, what the table holds outside its rows
// and cells (its caption, and text or elements that browsers show before the table) is written
// there as text, empty when there is none.
std::optional<std::string> render_table(const Source& raw, std::string_view row_separator, size_t depth,
                                        std::string* outside = nullptr);

}  // namespace brevora::text::html::detail
