// Page regions: a recursive cut of the page's glyphs at wide horizontal gaps (bands) and wide
// vertical gutters (columns), each region then built into lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/pdf/page/content.h"
#include "formats/pdf/layout/lines.h"

namespace brevora::pdf::regions {

using Region = std::vector<Line>;

std::vector<Region> split(const std::vector<Glyph>& glyphs);

// A page's regions kept while the rest of a document is read: the lines' texts in one buffer (the
// spans and segments cut from them as offsets) and the lines, spans and segments in flat arrays,
// where a region holds a heap block for each text and each list. A large document's pages wait together for its heading sizes, and millions of small blocks
// alive at once made the allocator's every later call slower.
class Packed {
public:
    Packed() = default;
    explicit Packed(const std::vector<Region>& regions);
    std::vector<Region> unpack() const;

private:
    // Counts and offsets within one page's text in 32 bits: a document's pages wait together, and
    // these arrays are most of what they hold beside their text.
    struct PackedLine {
        float y, x0, x1, size;
        uint32_t text, spans, segments;  // the text's length; how many spans and segments follow
        uint8_t direction;
        uint16_t cells;  // how many of the line's pieces cut where runs part follow its segments
        float char_width, ink_x0;  // a fixed-pitch line's; 0 for others
    };
    static_assert(sizeof(PackedLine) == 40);
    // A span's or segment's text: `size` bytes of its line's text from `at`, or when it is no part
    // of it (OWN), the next `size` bytes of the buffer.
    struct Piece {
        uint32_t at, size;
    };
    struct PackedSpan {
        Piece text;
        uint32_t link : 30;  // index in `links_`, or NO_LINK
        uint32_t bold : 1, italic : 1;
    };
    static_assert(sizeof(PackedSpan) == 12);
    struct PackedSegment {
        Piece text;
        float x0, x1;
    };
    static constexpr uint32_t NO_LINK = (uint32_t{1} << 30) - 1, OWN = UINT32_MAX;
    std::string text_;
    std::vector<uint32_t> region_lines_;
    std::vector<PackedLine> lines_;
    std::vector<PackedSpan> spans_;
    std::vector<PackedSegment> segments_;
    std::vector<std::shared_ptr<const std::string>> links_;
};

// Cut positions in the middle of every uncovered gap of at least `min_gap`.
std::vector<float> empty_runs(std::vector<std::pair<float, float>> intervals, float min_gap);

}  // namespace brevora::pdf::regions
