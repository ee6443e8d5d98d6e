// A Markdown mode's result record: a chunk-to-be with the block indexes it was made from.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/chunk.h"

namespace brevora::text::markdown {

// First and last block index covered, both inclusive, first <= last.
struct BlockSpan {
    uint64_t first = 0;
    uint64_t last = 0;

    bool operator==(const BlockSpan&) const = default;
};

// The union of two spans.
inline BlockSpan span_union(BlockSpan a, BlockSpan b) {
    return {a.first < b.first ? a.first : b.first, a.last > b.last ? a.last : b.last};
}

struct SpannedRecord {
    std::optional<BlockSpan> span;  // absent when the record has no block origin
    ChunkRecordInput record;
};

using SpannedRecordList = std::vector<SpannedRecord>;

}  // namespace brevora::text::markdown
