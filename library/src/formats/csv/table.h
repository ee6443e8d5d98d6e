// The reading stage up to the header vote, then the data rows one at a time: the builders work
// through the records as they read them and keep no table of all cells.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv/reading.h"
#include "codecs/csv_reader.h"
#include "base/result.h"

namespace brevora::csv {

class TableReader {
public:
    // Decodes the input once, chooses the delimiter, reads the first record (the header
    // candidate) and the first 20 records that stay after the empty-row filter, and votes.
    // Fails (Parse) with decode_bytes' messages and "Failed to read CSV header: {}".
    static Result<std::unique_ptr<TableReader>> open(ByteView data, std::optional<uint8_t> delimiter,
                                                     std::string_view encoding_name, bool skip_empty_rows);

    uint8_t delimiter() const { return delimiter_; }
    bool has_header() const { return has_header_; }
    // The candidate's cells when it is the header row, else "Column {}" names for the width of the
    // candidate and the sampled rows.
    const std::vector<std::string>& headers() const { return headers_; }
    std::string_view text() const { return decoded_.text(); }
    // Cell count of the first record (0 when there is none).
    size_t candidate_width() const { return candidate_width_; }
    // Bytes of the text read so far, the rows read ahead for the header vote included.
    size_t consumed() const { return reader_ ? reader_->position() : 0; }

    // The next data row (the candidate first when it is no header row); false after the last.
    // Fails (Parse) with "Failed to read CSV row: {}".
    Result<bool> next(Row& row);

    // Starts the data rows over from the first (the text is not decoded again).
    Status restart();

    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

private:
    TableReader(DecodedText decoded, std::optional<uint8_t> delimiter, bool skip_empty_rows)
        : decoded_(std::move(decoded)), given_delimiter_(delimiter), skip_empty_rows_(skip_empty_rows) {}
    Status start();
    // The next record that stays after the filter; false at the end.
    Result<bool> read_kept(Row& row);

    DecodedText decoded_;
    std::optional<uint8_t> given_delimiter_;
    bool skip_empty_rows_;
    uint8_t delimiter_ = ',';
    bool has_header_ = false;
    size_t candidate_width_ = 0;
    std::vector<std::string> headers_;
    std::optional<csv_reader::Reader> reader_;
    std::deque<Row> pending_;
};

}  // namespace brevora::csv
