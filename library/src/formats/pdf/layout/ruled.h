// Tables drawn with ruling lines: where horizontal and vertical rules meet in a framed grid, the
// rules say where rows and columns part, so the cells are read from them rather than guessed from
// the gaps between words (cells of several lines, a narrow column beside a wrapped cell).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "formats/pdf/page/content.h"

namespace brevora::pdf::ruled {

struct Table {
    float top = 0, left = 0, right = 0;  // the grid's top, left and right edges, page space
    std::vector<std::vector<std::string>> rows;
    // Each line's size and visible character count: the page's heading sizes are ranked on them as
    // on the page's other lines.
    std::vector<std::pair<float, size_t>> line_counts;
};

// The ruled tables that `rules` draw, top first, with text in two or more cells of two or more
// rows; the upright glyphs read into them are taken out of `glyphs`.
std::vector<Table> take(std::vector<Glyph>& glyphs, const std::vector<Rule>& rules);

}  // namespace brevora::pdf::ruled
