/*
 * Reads a CSV table row by row, either whole into owned strings or as "row_group" records.
 * produce_row_records fills a run of at most rows_per_chunk rows, renders the run as one record
 * and gathers records in a batch, which goes to the sink once it reaches the size budget. The last
 * batch is returned and not sent, so the caller must hand it on after the others. build_row_chunks
 * takes the same path with a sink that appends to one list.
 */
#include "formats/csv/chunker.h"

#include "base/chunk_stream.h"
#include "formats/csv/stream.h"
#include "runtime/budgets.h"
#include "formats/csv/table.h"

namespace brevora::csv {

Result<ParsedCsv> parse_csv_to_rows(ByteView data, std::optional<uint8_t> delimiter, std::string_view encoding_name,
                                    bool skip_empty_rows) {
    auto opened = TableReader::open(data, delimiter, encoding_name, skip_empty_rows);
    if (!opened) return std::move(opened).error();
    TableReader& t = **opened;
    ParsedCsv out;
    out.delimiter = t.delimiter();
    out.has_header = t.has_header();
    out.headers = t.headers();
    Row row;
    for (;;) {
        auto got = t.next(row);
        if (!got) return std::move(got).error();
        if (!*got) break;
        // The cells are views, so they are copied into strings of the result's own before the next
        // read reuses the row.
        out.rows.emplace_back(row.cells.begin(), row.cells.end());
    }
    return out;
}

Result<RecordList> produce_row_records(ByteView data, const Options& options,
                                       const std::function<bool(RecordList&&)>& sink) {
    const uint64_t rows_per_chunk = options.rows_per_chunk;
    auto opened = RowGroupTable::open(data, options);
    if (!opened) return std::move(opened).error();
    RowGroupTable& table = *opened;
    TableReader& t = *table.reader;

    RecordList batch;
    size_t batch_bytes = 0;
    bool holding = false;  // a large group was met: the rest waits for the reader to be gone
    uint64_t chunk_index = 0;
    std::vector<Row> run;  // reused: its rows keep their capacity from run to run
    uint64_t row_start = 1;
    for (;;) {
        size_t count = 0;
        while (count < rows_per_chunk) {
            // The run never shrinks: after a short read it can hold rows of an earlier group, so
            // count and not run.size() says how many are current.
            if (run.size() <= count) run.emplace_back();
            auto got = t.next(run[count]);
            if (!got) return std::move(got).error();
            if (!*got) break;
            ++count;
        }
        // Reached by an empty table, or when the rows are an exact multiple of the group size: 4
        // rows in groups of 2 end here on the third pass, with no empty record made.
        if (count == 0) break;
        const std::span<const Row> rows(run.data(), count);
        auto content = table.content(rows, options.include_headers);
        if (!content) return std::move(content).error();
        ChunkRecordInput rec;
        rec.content = std::move(content).value();
        rec.kind = RecordKind::RowGroup;
        rec.metadata = MetaBuilder(9)
                           .add(MetaKey::row_start, row_start)
                           .add(MetaKey::row_end, row_start + count - 1)
                           .add(MetaKey::row_count, uint64_t{count})
                           .add(MetaKey::col_count, uint64_t{table.names.size()})
                           .add(MetaKey::header_row, table.names.header_row())
                           .add(MetaKey::has_header, t.has_header())
                           .add(MetaKey::delimiter_detected, table.delimiter)
                           .add(MetaKey::encoding, table.encoding)
                           .add(MetaKey::chunk_index, chunk_index++)
                           .take();
        batch_bytes += rec.content.size();
        holding = holding || rec.content.size() > runtime::budgets::CSV_STREAMED_GROUP_MAX_BYTES;
        batch.push_back(std::move(rec));
        // Row numbers start at 1 and both ends are inclusive: 3 rows in groups of 2 give 1 to 2,
        // then 3 to 3.
        row_start += count;
        if (count < rows_per_chunk) break;
        if (!holding && batch_bytes >= runtime::budgets::CSV_CHUNK_BATCH_BYTES) {
            // A sink that returns false stops the work without an error; the empty list leaves the
            // caller nothing more to hand on.
            if (!sink(std::move(batch))) return RecordList();
            batch = RecordList();
            batch_bytes = 0;
        }
    }
    return batch;
}

Result<RecordList> build_row_chunks(ByteView data, const Options& options) {
    RecordList out;
    auto rest = produce_row_records(data, options, [&out](RecordList&& batch) {
        append_batch(out, std::move(batch));
        return true;
    });
    if (!rest) return std::move(rest).error();
    append_batch(out, std::move(rest).value());
    return out;
}

}  // namespace brevora::csv
