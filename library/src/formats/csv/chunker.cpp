#include "formats/csv/chunker.h"

#include "base/ascii.h"
#include "base/core_limits.h"
#include "formats/csv/stream.h"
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
        out.rows.emplace_back(row.cells.begin(), row.cells.end());
    }
    return out;
}

Result<CsvChunkRecords> build_row_chunks(ByteView data, uint64_t rows_per_chunk, bool include_headers,
                                         std::optional<uint8_t> delimiter, std::string_view encoding_name,
                                         bool skip_empty_rows) {
    if (rows_per_chunk == 0) return ChunkError::parse("rows_per_chunk must be greater than 0");
    auto opened = TableReader::open(data, delimiter, encoding_name, skip_empty_rows);
    if (!opened) return std::move(opened).error();
    TableReader& t = **opened;
    ColumnNames names(t.headers());
    OutputBudget budget(data.size());
    const std::string encoding = ascii_lower(encoding_name);
    const std::string delim = delimiter_text(t.delimiter());

    CsvChunkRecords out;
    std::vector<Row> run;  // reused: its rows keep their capacity from run to run
    uint64_t row_start = 1;
    for (;;) {
        size_t count = 0;
        while (count < rows_per_chunk) {
            if (run.size() <= count) run.emplace_back();
            auto got = t.next(run[count]);
            if (!got) return std::move(got).error();
            if (!*got) break;
            ++count;
        }
        if (count == 0) break;
        const std::span<const Row> rows(run.data(), count);
        names.extend_to(widest(rows));
        if (auto s = budget.spend(sat_add(row_group_bytes(rows, include_headers, names),
                                                   sat_add(names.header_row_cost(), limits::OUTPUT_RECORD_COST_BYTES))); !s)
            return std::move(s).error();
        CsvChunkRecord rec;
        rec.content = build_row_group_chunk(rows, include_headers, names);
        rec.content_type = "row_group";
        rec.metadata = MetaBuilder(9)
                           .add("row_start", row_start)
                           .add("row_end", row_start + count - 1)
                           .add("row_count", uint64_t{count})
                           .add("col_count", uint64_t{names.size()})
                           .add("header_row", names.header_row())
                           .add("has_header", t.has_header())
                           .add("delimiter_detected", delim)
                           .add("encoding", encoding)
                           .add("chunk_index", uint64_t{out.size()})
                           .take();
        out.push_back(std::move(rec));
        row_start += count;
        if (count < rows_per_chunk) break;
    }
    return out;
}

}  // namespace brevora::csv
