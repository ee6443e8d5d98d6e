/*
 * Flattens the blocks into a list of text units, then lets each_window() pick ranges of them and
 * joins each range into one record. Every unit points to the heading snapshot in force where it
 * stood, and a window reports the snapshot of its first unit. Running byte totals give a window's
 * size in advance, so the output budget is charged before any text is copied.
 */
#include "modes/sliding_window.h"

#include <string>
#include <utility>
#include <vector>

#include "text/headings.h"
#include "base/json.h"
#include "modes/window_range.h"
#include "base/output_budget.h"
#include "codecs/unicode.h"

namespace brevora::modes {

using text::HeadingSnapshot;
using text::HeadingTracker;

namespace {

// One unit. Units keep the index of the heading snapshot they were made under rather than a copy:
// the snapshots change only at headings, and most units share one.
struct BlockUnit {
    std::string text;
    // An index stays valid while the snapshot list grows, which a pointer into the vector would
    // not.
    size_t heading = 0;  // into the snapshot list
    uint64_t block_index = 0;
};

struct Units {
    std::vector<BlockUnit> units;
    std::vector<HeadingSnapshot> headings{HeadingSnapshot{}};  // [0]: before the first heading
};

// Gives at most one unit per block. Blocks without text are skipped, so unit numbers can fall
// behind block numbers; block_index keeps the link to the source.
Units make_units(std::vector<SourceBlock>& blocks, const WindowRules& rules) {
    Units out;
    out.units.reserve(blocks.size());
    HeadingTracker tracker;
    for (SourceBlock& block : blocks) {
        if (block.role == BlockRole::Heading) {
            tracker.push(block.level, block.title);
            // The snapshot is stored even if the heading gives no unit, because the units after it
            // refer to the newest entry.
            out.headings.push_back(tracker.current());
            std::string_view title = unicode::trim(block.title);
            if (title.empty() && !rules.empty_heading_is_unit) continue;
            out.units.push_back(BlockUnit{std::string(title), out.headings.size() - 1, block.index});
            continue;
        }
        auto text = take_body_text(block, rules.unit_text);
        if (!text) continue;
        out.units.push_back(BlockUnit{std::move(*text), out.headings.size() - 1, block.index});
    }
    return out;
}

std::string join_units(const std::vector<BlockUnit>& units, size_t start, size_t end) {
    size_t total = 0;
    // Counts one separator more than is written, which only makes the reservation 2 bytes larger.
    for (size_t i = start; i < end; ++i) total += units[i].text.size() + 2;
    std::string content;
    content.reserve(total);
    for (size_t i = start; i < end; ++i) {
        if (i > start) content.append("\n\n");
        // Copied rather than moved, since with an overlap the same unit is needed again by the
        // next window.
        content.append(units[i].text);
    }
    return content;
}

}  // namespace

Result<text::markdown::SpannedRecordList> build_window_records(ByteView data, uint64_t window_size, uint64_t overlap,
                                                   const WindowRules& rules) {
    return build_window_records_from_blocks(read_blocks(rules.dialect, data), window_size, overlap, rules);
}

Result<text::markdown::SpannedRecordList> build_window_records_from_blocks(std::vector<SourceBlock> blocks, uint64_t window_size,
                                                               uint64_t overlap, const WindowRules& rules) {
    const Json doc = document_metadata(rules.dialect, blocks.size());
    Units u = make_units(blocks, rules);
    // The units hold their own strings and doc already has the block count, so the block texts can
    // be released before the windows are built.
    blocks.clear();

    text::markdown::SpannedRecordList records;
    const uint64_t n = u.units.size();
    if (n == 0) return records;
    // Bytes of the units before each one, separators included, so a window's size is known
    // before it is joined; the units' text stands for the input the budget scales with.
    std::vector<uint64_t> before(n + 1, 0);
    // Units "ab" and "cde" give 0, 4, 9. A window over both is 9 - 0 - 2 = 7 bytes, the 2 being
    // the separator counted after its last unit.
    for (uint64_t i = 0; i < n; ++i) before[i + 1] = before[i] + u.units[i].text.size() + 2;
    OutputBudget budget(before[n]);
    // Expects a range with at least one unit: end is exclusive, and both end - 1 and the size less
    // 2 would wrap on an empty one. The paragraph range it writes is inclusive and counts units,
    // while the span counts source blocks.
    const auto window = [&](WindowRange w, uint64_t window_index) -> Status {
        const uint64_t start = w.start, end = w.end;
        if (!budget.take_records(1, before[end] - before[start] - 2)) return budget.error();
        const BlockUnit& first = u.units[start];
        const HeadingSnapshot& h = u.headings[first.heading];
        Meta m = Meta::object(9);
        m.add(MetaKey::window_size, window_size)
            .add(MetaKey::overlap, overlap)
            .add(MetaKey::window_index, window_index)
            .add(MetaKey::paragraph_range, MetaPair{start, end - 1})
            .add(rules.count_key, end - start)
            .add(MetaKey::section_heading, MetaValue(h.section_heading))
            .add(MetaKey::heading_path, MetaValue(h.heading_path))
            .add(MetaKey::chunk_index, window_index)
            .add(MetaKey::document_metadata, MetaValue(doc));
        records.push_back(text::markdown::SpannedRecord{text::markdown::BlockSpan{first.block_index, u.units[end - 1].block_index},
                                            ChunkRecordInput{join_units(u.units, start, end), std::move(m),
                                                             RecordKind::SlidingWindow}});
        return ok_status();
    };
    // With 5 units, size 3 and overlap 1, the ranges are 0 to 3 and 2 to 5, ends exclusive. An
    // error from the budget is passed on, and the records made so far are dropped.
    if (Status st = each_window(n, window_size, overlap, LastWindow::ReachesEnd, window); !st)
        return std::move(st).error();
    return records;
}

}  // namespace brevora::modes
