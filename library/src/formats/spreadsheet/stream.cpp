// The spreadsheet stream: rows and windows pre-read as cells and formatted one chunk per pull;
// the other modes hand out their finished records.
#include <algorithm>

#include <fmt/format.h>

#include "formats/spreadsheet/modes.h"
#include "modes/mode.h"
#include "modes/window_range.h"
#include "formats/spreadsheet/spreadsheet.h"

namespace brevora::spreadsheet::stream {

using spreadsheet::CellGrid;

// Sorts a failure by its message text: "Sheet '...' not found" names a sheet the caller asked for
// and becomes an invalid argument, anything else a parse error. The wording is therefore part of
// the contract, and changing it where the message is made changes the error kind here.
ChunkError build_err(ChunkError f) {
    const std::string& m = f.message;
    constexpr std::string_view head = "Sheet '", tail = "' not found";
    // The length test has to come first: m.size() - tail.size() is unsigned and would wrap for a
    // message shorter than the 11-byte tail.
    if (m.size() >= 11 && m.compare(0, head.size(), head) == 0 &&
        m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
        return ChunkError::invalid_argument(std::move(f.message));
    return ChunkError::parse(std::move(f.message));
}

// Reads the chosen sheets up front, so that a bad file fails here and not in the middle of a
// stream. Each sheet keeps its cells and the number of rows to hand out; text is only built later,
// chunk by chunk. Sheets without cells or data rows are left out of the result and give no chunks.
Result<PreRead> parse_sheets_for_streaming(std::string_view bytes, std::string_view extension,
                                           std::vector<std::string> sheet_names, bool skip_empty_rows) {
    PreRead out;
    auto skipped = spreadsheet::visit_sheets(bytes, extension, sheet_names, [&](const std::string& name,
                                                                           size_t sheet_index, CellGrid& grid)
                                                                           -> std::optional<ChunkError> {
        if (grid.height() == 0 || grid.width() == 0) return std::nullopt;
        SheetData s;
        s.grid = std::move(grid);
        // Refers to the grid inside s, so the move into s.grid must come first, and g must not be
        // used once s itself is moved into out.
        const CellGrid& g = s.grid;
        s.name = name;
        s.sheet_index = sheet_index;
        s.col_count = g.width();
        const auto header = spreadsheet::detect_header_row(g);
        s.headers = spreadsheet::header_names(g, header);
        s.header_json = spreadsheet::names_json(s.headers);
        s.first = spreadsheet::first_data_position(g, header, skip_empty_rows);
        s.skip_empty = skip_empty_rows;
        if (skip_empty_rows) {
            const auto& stored = g.stored_rows();
            // The stored rows are sorted, so a binary search finds the first one at or after the
            // data start. With stored rows 0, 2, 5 and first = 1, begin_stored is 1 and count is
            // 2; without skipping, a grid of height 6 would count 5 rows.
            const auto it = std::lower_bound(stored.begin(), stored.end(), s.first);
            s.begin_stored = static_cast<size_t>(it - stored.begin());
            s.count = stored.size() - s.begin_stored;
        } else {
            // A header on the last row can put the data start at the height; the test keeps the
            // unsigned subtraction from wrapping and gives 0.
            s.count = s.first < g.height() ? g.height() - s.first : 0;
        }
        if (s.count > 0) out.sheets.push_back(std::move(s));
        return std::nullopt;
    });
    if (!skipped) return std::move(skipped).error();
    out.skipped = std::move(skipped).value();
    return out;
}

namespace {

// Joins the lines of rows [begin, end), counted from the first data row and not from the top of
// the grid. Newlines go between rows only, so the text has no trailing one.
std::string rows_content(const SheetData& s, size_t begin, size_t end, bool include_headers) {
    std::string out;
    for (size_t k = begin; k < end; ++k) {
        if (k > begin) out += '\n';
        const spreadsheet::RowView row = s.grid.row(s.position(k));
        if (include_headers) spreadsheet::serialize_row_kv(s.grid, s.headers, row, out);
        else spreadsheet::serialize_row_values(s.grid, row, s.col_count, out);
    }
    return out;
}

// Turns a data row's number into its row on the sheet: position() gives the row within the grid,
// and the grid itself may start further down, at origin_row.
uint64_t sheet_row(const SheetData& s, size_t k) { return s.grid.origin_row + uint64_t{s.position(k)}; }

// Row windows and row groups (no overlap) alike: every window that starts on a row.
std::optional<modes::WindowRange> next_cut(std::optional<modes::WindowRange> previous, size_t count, uint64_t size,
                                           uint64_t overlap) {
    return modes::next_window(previous, count, size, overlap, modes::LastWindow::StartsInside);
}

// A record of the rows [begin, end) whose metadata starts with the sheet's name and index.
ChunkRecordInput sheet_rows_record(const SheetData& s, size_t begin, size_t end, bool include_headers,
                                          RecordKind kind) {
    return spreadsheet::sheet_record(rows_content(s, begin, end, include_headers), kind, s.name, s.sheet_index);
}

}  // namespace

ChunkRecordInput row_record(const SheetData& s, size_t begin, size_t end, uint64_t chunk_index,
                            const CutContext& cut) {
    ChunkRecordInput rec = sheet_rows_record(s, begin, end, cut.include_headers, RecordKind::RowDocument);
    Meta& m = rec.metadata;
    m.set(MetaKey::row_index, sheet_row(s, begin));
    m.set(MetaKey::header_row, MetaValue(s.header_json));
    m.set(MetaKey::col_count, static_cast<uint64_t>(s.col_count));
    m.set(MetaKey::rows_per_chunk, cut.size);
    m.set(MetaKey::actual_row_count, static_cast<uint64_t>(end - begin));
    m.set(MetaKey::chunk_index, chunk_index);
    m.set(MetaKey::skipped_sheets, MetaValue(cut.skipped));
    return rec;
}

ChunkRecordInput window_record(const SheetData& s, size_t begin, size_t end, uint64_t window_index,
                               uint64_t chunk_index, const CutContext& cut) {
    ChunkRecordInput rec = sheet_rows_record(s, begin, end, cut.include_headers, RecordKind::RowWindow);
    Meta& m = rec.metadata;
    m.set(MetaKey::window_size, cut.size);
    m.set(MetaKey::overlap, cut.overlap);
    m.set(MetaKey::actual_row_count, static_cast<uint64_t>(end - begin));
    m.set(MetaKey::window_index, window_index);
    m.set(MetaKey::start_row, sheet_row(s, begin));
    // The end is exclusive but end_row is inclusive, hence end - 1, which needs a window of at
    // least one row. When empty rows are skipped, end_row - start_row + 1 can exceed
    // actual_row_count.
    m.set(MetaKey::end_row, sheet_row(s, end - 1));
    m.set(MetaKey::header_row, MetaValue(s.header_json));
    m.set(MetaKey::col_count, static_cast<uint64_t>(s.col_count));
    m.set(MetaKey::chunk_index, chunk_index);
    m.set(MetaKey::skipped_sheets, MetaValue(cut.skipped));
    return rec;
}

namespace {

// Per-row text bounds, summed: prefix[k] bounds rows [0, k).
std::vector<uint64_t> row_bound_prefix(const SheetData& s, bool include_headers) {
    const uint64_t names_total = spreadsheet::names_bytes(s.headers);
    std::vector<uint64_t> prefix(s.count + 1, 0);
    for (size_t k = 0; k < s.count; ++k) {
        // The extra 1 pays for the newline that may follow the row.
        const uint64_t b = spreadsheet::line_bound(s.grid, names_total, s.col_count, include_headers,
                                              s.grid.row(s.position(k))) + 1;
        // A sum that would pass UINT64_MAX stays there, since a wrapped total would look small
        // enough for the budget.
        prefix[k + 1] = b > UINT64_MAX - prefix[k] ? UINT64_MAX : prefix[k] + b;
    }
    return prefix;
}

}  // namespace

// Every chunk's text counts: the batch window mode and the row and window streams.
uint64_t total_chunk_bound(const SheetData& s, uint64_t size, uint64_t overlap, bool include_headers) {
    // Prefix sums make each window's bound one subtraction, however many rows it spans.
    const std::vector<uint64_t> prefix = row_bound_prefix(s, include_headers);
    const uint64_t per_chunk = spreadsheet::names_bytes(s.headers);
    uint64_t acc = 0;
    for (auto w = next_cut(std::nullopt, s.count, size, overlap); w; w = next_cut(w, s.count, size, overlap)) {
        // Rows shared by two windows count in both, because their text is written twice. Five rows
        // bounded at 10 bytes each, with size 3 and overlap 1, give windows of 3, 3 and 1 rows: 30
        // + 30 + 10, plus the header names once per chunk.
        const uint64_t c = prefix[w->end] - prefix[w->start] + per_chunk;
        acc = c > UINT64_MAX - acc ? UINT64_MAX : acc + c;
    }
    return acc;
}

namespace {

Json skipped_json(const std::vector<std::string>& skipped) { return spreadsheet::names_json(skipped); }

// Rows or windows, formatted one chunk per pull.
class CutStream final : public ChunkSource {
public:
    // skipped_ is built from data_.skipped after the argument has been moved into data_. This
    // relies on data_ being declared before skipped_, as members are initialised in declaration
    // order.
    CutStream(PreRead data, bool windows, uint64_t size, uint64_t overlap, bool include_headers)
        : data_(std::move(data)),
          skipped_(skipped_json(data_.skipped)),
          windows_(windows),
          size_(size),
          overlap_(overlap),
          include_headers_(include_headers) {}

    // Cuts the next range from the current sheet, starting from the last one handed out, and
    // formats only that range. It has no failure path of its own: stream_from_bytes has already
    // charged the budget for all chunks.
    std::optional<Result<Chunk>> next() override {
        std::optional<modes::WindowRange> w;
        // Passes over finished sheets until one yields a range. The cut and the window number
        // start again with each sheet, while chunk_index_ restarts for rows only and runs on
        // across sheets for windows.
        while (sheet_pos_ < data_.sheets.size() &&
               !(w = next_cut(cut_, data_.sheets[sheet_pos_].count, size_, overlap_))) {
            ++sheet_pos_;
            cut_.reset();
            per_sheet_ = 0;
            if (!windows_) chunk_index_ = 0;
        }
        if (sheet_pos_ >= data_.sheets.size()) {
            // With no sheets left the position test above stays true, so further pulls also return
            // nothing.
            data_.sheets.clear();  // ended: the cells are no longer needed
            return std::nullopt;
        }
        const SheetData& s = data_.sheets[sheet_pos_];
        const size_t begin = static_cast<size_t>(w->start), end = static_cast<size_t>(w->end);
        const CutContext cut{size_, overlap_, include_headers_, skipped_};
        ChunkRecordInput rec = windows_ ? window_record(s, begin, end, per_sheet_, chunk_index_, cut)
                                        : row_record(s, begin, end, chunk_index_, cut);
        cut_ = w;
        ++per_sheet_;
        ++chunk_index_;
        return Result<Chunk>(
            Chunk{std::move(rec.content), std::string(record_kind_name(rec.kind)), std::move(rec.metadata)});
    }

private:
    PreRead data_;
    Json skipped_;
    bool windows_;
    uint64_t size_;
    uint64_t overlap_;
    bool include_headers_;
    size_t sheet_pos_ = 0;
    std::optional<modes::WindowRange> cut_;  // the sheet's last chunk; none before its first
    uint64_t per_sheet_ = 0;    // window_index
    uint64_t chunk_index_ = 0;  // per sheet for rows, over the stream for windows
};

// Wraps records that are already complete, passing a failure through build_err so that these modes
// report a missing sheet as the row and window streams do.
Result<std::unique_ptr<ChunkSource>> buffered(Result<RecordList> records) {
    if (!records) return build_err(std::move(records).error());
    return std::unique_ptr<ChunkSource>(std::make_unique<ListChunkSource>(records_to_chunks(std::move(records).value())));
}

}  // namespace

Result<std::unique_ptr<ChunkSource>> stream_from_bytes(std::string_view bytes, std::string_view extension,
                                                       const Options& o) {
    using modes::Mode;
    CallContext call(bytes.size());
    const Mode m = o.mode;
    const SheetOptions& sh = o.sheets;
    const bool rows = m == Mode::Default || m == Mode::Row;
    if (rows || m == Mode::SlidingWindow) {
        auto data = parse_sheets_for_streaming(bytes, extension, sh.sheet_names, sh.skip_empty_rows);
        if (!data) return build_err(std::move(data).error());
        // Every pull must succeed: all the stream will hand out, a record's cost per chunk
        // included, is checked against the output budget now.
        const uint64_t size = rows ? o.rows_per_chunk : o.window_size;
        // Row groups are windows with no overlap, so both kinds share the same cutting and the
        // same budget check.
        const uint64_t cut_overlap = rows ? 0 : o.overlap;
        for (const SheetData& s : data->sheets) {
            // An upper limit on the windows, which start size - cut_overlap rows apart. Ten rows
            // with size 4 and overlap 1 start at 0, 3, 6 and 9, and 10 / 3 + 1 = 4; nine rows need
            // 3 windows but are also charged for 4.
            const uint64_t chunks = s.count / (size - cut_overlap) + 1;
            if (!call.output.take_records(chunks, total_chunk_bound(s, size, cut_overlap, sh.include_headers)))
                return build_err(spreadsheet::budget_failure(call.output));
        }
        return std::unique_ptr<ChunkSource>(
            std::make_unique<CutStream>(std::move(data).value(), !rows, size, cut_overlap, sh.include_headers));
    }
    // The other modes hand out the whole call's records.
    if (auto records = spreadsheet::build_mode_records(bytes, extension, o, call.output)) return buffered(std::move(*records));
    // Reached when build_mode_records has no result for the mode, neither records nor a failure.
    return spreadsheet::unchecked_mode(o);
}

}  // namespace brevora::spreadsheet::stream
