// Cutting an over-long section text at its blank lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::modes::section {

// What happens to one blank-line segment that alone is longer than the limit.
enum class OversizeSegment : uint8_t {
    KeepWhole,       // it becomes a piece of its own, longer than the limit
    CutAtSentences,  // it is cut with text::split_at_sentences into pieces of its own
};

// A text within `limit` bytes comes back as one piece, trimmed. A longer one is cut at every
// "\n\n" into segments, which are packed greedily, in order, into pieces of at most `limit` bytes
// (joined again by "\n\n"); a segment that alone passes the limit is handled as `oversize` says.
// Pieces are trimmed and never empty; when no piece is left the whole text trimmed is the one
// piece. Time is linear in the text.
std::vector<std::string> pack_at_blank_lines(std::string_view text, size_t limit, OversizeSegment oversize);

}  // namespace brevora::modes::section
