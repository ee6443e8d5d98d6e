// Regrouping of block texts into pieces of bounded size at blank lines, keeping block spans.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/blocks/markdown/spanned_record.h"

namespace brevora::text::markdown {

struct SpannedPiece {
    std::string text;
    std::optional<BlockSpan> span;  // lowest and highest block index of the parts it overlaps

    bool operator==(const SpannedPiece&) const = default;
};

// Joins the parts' texts with "\n\n". Within `limit` bytes that is one trimmed piece (also when
// empty). Otherwise the joined text is cut at every "\n\n" and the paragraphs are packed greedily
// into pieces of at most `limit` bytes (a longer paragraph is a piece of its own, never cut);
// pieces are trimmed and empty ones dropped, and if none is left the joined text trimmed is the
// single piece. Each piece spans the block indexes of the parts that overlap it.
std::vector<SpannedPiece> split_at_paragraph_boundary_spanned(
    const std::vector<std::pair<std::string, uint64_t>>& parts, size_t limit);

}  // namespace brevora::text::markdown
