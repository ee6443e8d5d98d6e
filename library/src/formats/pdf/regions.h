// Page regions: a recursive cut of the page's glyphs at wide horizontal gaps (bands) and wide
// vertical gutters (columns), each region then built into lines.
#pragma once

#include <vector>

#include "formats/pdf/content.h"
#include "formats/pdf/lines.h"

namespace brevora::pdf::regions {

using Region = std::vector<Line>;

std::vector<Region> split(const std::vector<Glyph>& glyphs);

// Cut positions in the middle of every uncovered gap of at least `min_gap`.
std::vector<float> empty_runs(std::vector<std::pair<float, float>> intervals, float min_gap);

}  // namespace brevora::pdf::regions
