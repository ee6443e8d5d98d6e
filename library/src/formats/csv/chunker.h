// Header vote, column names, the whole-table read, and the row-group builder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv/options.h"
#include "formats/csv/reading.h"
#include "base/result.h"

namespace brevora::csv {

using CellRow = std::vector<std::string_view>;

// After trimming and removing leading '$', '+', '-', '€', '£' and every ',' (nothing left: no),
// and trailing '%': a decimal floating-point number, or inf, infinity or nan with an optional sign.
bool looks_numeric(std::string_view cell);

// The data rows the header vote reads: the first 20.
inline constexpr size_t VOTE_SAMPLE = 20;

// Whether the first record is a header row, judged against at most the first VOTE_SAMPLE data rows.
bool first_row_is_header(const CellRow& first, const std::vector<CellRow>& rows);

// "Column 1" ... "Column n".
std::vector<std::string> synthetic_headers(size_t n);
// Appends "Column {k}" for k from the list's length + 1 to n; never shortens or renames.
std::vector<std::string> normalize_headers(std::vector<std::string> names, size_t n);

struct ParsedCsv {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    uint8_t delimiter = ',';
    bool has_header = false;
};

// The whole table read into memory (the builders stream instead; this is the reference form).
Result<ParsedCsv> parse_csv_to_rows(ByteView data, std::optional<uint8_t> delimiter, std::string_view encoding_name,
                                    bool skip_empty_rows);

// Row groups of rows_per_chunk data rows ("row_group" records); rows_per_chunk greater than 0.
Result<RecordList> build_row_chunks(ByteView data, const Options& options);
// The same records handed to `sink` in order, a batch of about budgets::CSV_CHUNK_BATCH_BYTES of
// text at a time, as they are made; the last ones are returned, for the caller to hand on once
// the table's bytes are released. Once a group over budgets::CSV_STREAMED_GROUP_MAX_BYTES is met,
// every group from the batch it joined on is among those returned. A failure ends the call with
// what was sent standing.
Result<RecordList> produce_row_records(ByteView data, const Options& options,
                                       const std::function<bool(RecordList&&)>& sink);

}  // namespace brevora::csv
