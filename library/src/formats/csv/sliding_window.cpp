#include "formats/csv/sliding_window.h"

#include <vector>

#include "formats/csv/stream.h"
#include "formats/csv/table.h"
#include "modes/window_range.h"

namespace brevora::csv {

Result<RecordList> build_sliding_window_chunks(ByteView data, const Options& options) {
    const uint64_t window_size = options.window_size;
    const uint64_t overlap = options.overlap;
    auto opened = RowGroupTable::open(data, options);
    if (!opened) return std::move(opened).error();
    RowGroupTable& table = *opened;
    TableReader& t = *table.reader;

    RecordList out;
    // The rows of the current window are held[head...]. The window never computes
    // start + window_size, which wraps near 2^64; it holds what it has read, up to window_size
    // rows. Rows that fall out are skipped by advancing head and dropped in bulk, so a step of one
    // row over a huge window costs no shifting of the rest.
    std::vector<Row> held;
    size_t head = 0;
    bool at_end = false;
    uint64_t row_start = 1;
    for (;;) {
        while (!at_end && held.size() - head < window_size) {
            Row row;
            auto got = t.next(row);
            if (!got) return std::move(got).error();
            if (!*got) at_end = true;
            else held.push_back(std::move(row));
        }
        const std::span<const Row> rows(held.data() + head, held.size() - head);
        if (rows.empty()) break;
        auto content = table.content(rows, options.include_headers);
        if (!content) return std::move(content).error();
        const uint64_t index = out.size();
        ChunkRecordInput rec;
        rec.content = std::move(content).value();
        rec.kind = RecordKind::RowWindow;
        rec.metadata = MetaBuilder(12)
                           .add(MetaKey::window_index, index)
                           .add(MetaKey::window_size, window_size)
                           .add(MetaKey::overlap, overlap)
                           .add(MetaKey::row_start, row_start)
                           .add(MetaKey::row_end, row_start + rows.size() - 1)
                           .add(MetaKey::actual_row_count, uint64_t{rows.size()})
                           .add(MetaKey::header_row, table.names.header_row())
                           .add(MetaKey::has_header, t.has_header())
                           .add(MetaKey::col_count, uint64_t{table.names.size()})
                           .add(MetaKey::delimiter_detected, table.delimiter)
                           .add(MetaKey::encoding, table.encoding)
                           .add(MetaKey::chunk_index, index)
                           .take();
        out.push_back(std::move(rec));
        // The count is known only once the input ends; until then there may be a row past the
        // window, and a window without overlap is followed by the next one there.
        const modes::WindowRange window{row_start - 1, row_start - 1 + rows.size()};
        const uint64_t count_so_far = window.end + (at_end ? 0 : 1);
        const auto next = modes::next_window(window, count_so_far, window_size, overlap, modes::LastWindow::StartsInside);
        if (!next) break;
        head += static_cast<size_t>(next->start - window.start);
        if (head > held.size() / 2) {
            held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        row_start = next->start + 1;
    }
    return out;
}

}  // namespace brevora::csv
