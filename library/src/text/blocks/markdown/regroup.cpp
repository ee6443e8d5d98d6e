/*
 * Joins block texts into one string while recording the byte range each part occupies, then maps
 * every resulting piece back to the block indexes its bytes came from. Text within the limit takes
 * the short path through `whole`; longer text is packed into ranges that `close` trims and
 * records.
 */
#include "text/blocks/markdown/regroup.h"

#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::markdown {

namespace {

struct PartRange {
    size_t start = 0;
    size_t end = 0;  // an empty part counts as one byte long
    uint64_t index = 0;
};

std::optional<BlockSpan> widen(std::optional<BlockSpan> span, uint64_t index) {
    if (!span) return BlockSpan{index, index};
    return span_union(*span, BlockSpan{index, index});
}

// Span of the parts that start below `limit`.
std::optional<BlockSpan> span_of_parts_before(const std::vector<PartRange>& parts, size_t limit) {
    std::optional<BlockSpan> span;
    for (const auto& p : parts)
        if (p.start < limit) span = widen(span, p.index);
    return span;
}

}  // namespace

std::vector<SpannedPiece> split_at_paragraph_boundary_spanned(
    const std::vector<std::pair<std::string, uint64_t>>& parts, size_t limit) {
    std::string joined;
    std::vector<PartRange> ranges;
    ranges.reserve(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) joined.append("\n\n");
        size_t start = joined.size();
        joined.append(parts[k].first);
        size_t len = parts[k].first.size();
        // Half-open range that leaves out the separator. Parts "ab", "", "cd" give [0,2), [4,5)
        // and [6,8); the extra byte lets the empty part overlap a piece.
        ranges.push_back({start, start + (len == 0 ? 1 : len), parts[k].second});
    }
    auto whole = [&] {
        // The 1 lets a lone empty part at offset 0 keep its index. After "ab", a trailing empty
        // part starts at 4, the joined size, and is left out.
        size_t below = joined.empty() ? 1 : joined.size();
        return SpannedPiece{std::string(unicode::trim(joined)), span_of_parts_before(ranges, below)};
    };
    if (joined.size() <= limit) return {whole()};

    std::vector<SpannedPiece> out;
    // Parts and pieces both run left to right, so the first part that can still overlap only moves on.
    size_t first_part = 0;
    // Must be called with ranges in ascending order, since first_part never moves back.
    auto close = [&](size_t piece_start, size_t piece_end) {
        std::string_view text = unicode::trim(std::string_view(joined).substr(piece_start, piece_end - piece_start));
        if (text.empty()) return;
        while (first_part < ranges.size() && ranges[first_part].end <= piece_start) ++first_part;
        std::optional<BlockSpan> span;
        // A part cut over several pieces gives its index to each, because first_part passes it
        // only once its end is behind the piece.
        for (size_t k = first_part; k < ranges.size() && ranges[k].start < piece_end; ++k)
            if (piece_start < ranges[k].end) span = widen(span, ranges[k].index);
        out.push_back({std::string(text), span});
    };

    text::pack_blank_line_runs(joined, limit, close, [](size_t, size_t) { return false; });
    // Reached when the long text holds nothing but white space.
    if (out.empty()) return {whole()};
    return out;
}

}  // namespace brevora::text::markdown
