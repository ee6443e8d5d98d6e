// Page regions: a recursive cut of the page's glyphs at wide horizontal gaps (bands) and wide
// vertical gutters (columns), each region then built into lines.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "formats/pdf/page/content.h"
#include "formats/pdf/layout/lines.h"

namespace brevora::pdf::regions {

using Region = std::vector<Line>;

std::vector<Region> split(const std::vector<Glyph>& glyphs);

// A page's regions kept while the rest of a document is read, as one byte string and the links
// its spans point to. A large document's pages wait together for its heading sizes, so a page is
// one heap block (millions of small ones alive at once made the allocator's every later call
// slower) and a line costs little beyond its text: its place as four floats (its size and left
// edge only where they differ from the line's before), and each span and segment as a length and
// a few flags, its text an offset into the line's (written out only where it is no run of it), a
// segment's place only where it is not the line's own.
class Packed {
public:
    Packed() = default;
    explicit Packed(const std::vector<Region>& regions);
    std::vector<Region> unpack() const;

private:
    std::string bytes_;
    std::vector<std::shared_ptr<const std::string>> links_;
};

// Cut positions in the middle of every uncovered gap of at least `min_gap`.
std::vector<float> empty_runs(std::vector<std::pair<float, float>> intervals, float min_gap);

}  // namespace brevora::pdf::regions
