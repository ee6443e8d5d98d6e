/*
 * Turns CSV bytes into a stream of data rows, with column names settled before the first row is
 * handed out. Opening decodes the bytes, then reads one candidate record and a sample of rows
 * after it to vote on whether the candidate is a header. Sampled rows wait in a queue that is
 * drained before the parser is asked for more, so callers see file order. Rows may borrow from the
 * decoded text, so they must not outlive the table reader.
 */
#include "formats/csv/table.h"

#include <algorithm>

#include "formats/csv/chunker.h"
#include "codecs/unicode.h"

namespace brevora::csv {

Result<std::unique_ptr<TableReader>> TableReader::open(ByteView data, std::optional<uint8_t> delimiter,
                                                       std::string_view encoding_name, bool skip_empty_rows) {
    auto decoded = decode_bytes(data, encoding_name);
    if (!decoded) return std::move(decoded).error();
    std::unique_ptr<TableReader> t(new TableReader(std::move(decoded).value(), delimiter, skip_empty_rows));
    // Parsing starts only once the text sits in its final heap object: moving a short owned string
    // would move its bytes and leave views dangling.
    if (auto s = t->start(); !s) return std::move(s).error();
    return t;
}

Status TableReader::restart() { return start(); }

Result<bool> TableReader::read_kept(Row& row) {
    for (;;) {
        switch (reader_->next()) {
            case csv_reader::Reader::Step::End: return false;
            case csv_reader::Reader::Step::Error:
                return ChunkError::parse("Failed to read CSV row: " + reader_->error());
            case csv_reader::Reader::Step::Record: break;
        }
        // Tested on the reader's own cells, so a dropped record never costs an assign.
        if (skip_empty_rows_ && !has_content(reader_->cells())) continue;
        row.assign(*reader_);
        return true;
    }
}

Status TableReader::start() {
    const std::string_view text = decoded_.text();
    pending_.clear();
    headers_.clear();
    has_header_ = false;
    candidate_width_ = 0;
    reader_.reset();
    // With no reader set, next() reports the end at once and consumed() stays 0.
    if (unicode::trim(text).empty()) {
        delimiter_ = given_delimiter_.value_or(',');
        return ok_status();
    }
    delimiter_ = choose_delimiter(given_delimiter_, text);
    reader_.emplace(text, delimiter_);

    Row candidate;
    // Read without the empty-row filter, so a blank first record can still be the candidate.
    switch (reader_->next()) {
        case csv_reader::Reader::Step::End: return ok_status();
        case csv_reader::Reader::Step::Error:
            return ChunkError::parse("Failed to read CSV header: " + reader_->error());
        case csv_reader::Reader::Step::Record: break;
    }
    candidate.assign(*reader_);
    candidate_width_ = candidate.cells.size();

    while (pending_.size() < VOTE_SAMPLE) {
        Row row;
        auto got = read_kept(row);
        // A malformed row within the sample fails the opening itself, not a later next().
        if (!got) return std::move(got).error();
        if (!*got) break;
        pending_.push_back(std::move(row));
    }
    std::vector<CellRow> sample;
    sample.reserve(pending_.size());
    for (const Row& r : pending_) sample.push_back(r.cells);
    has_header_ = first_row_is_header(candidate.cells, sample);
    if (has_header_) {
        headers_.assign(candidate.cells.begin(), candidate.cells.end());
    } else {
        size_t width = candidate.cells.size();
        // A candidate of 2 cells and a sampled row of 4 give 4 names; wider rows beyond the sample
        // are not counted.
        for (const Row& r : pending_) width = std::max(width, r.cells.size());
        headers_ = synthetic_headers(width);
        pending_.push_front(std::move(candidate));
    }
    return ok_status();
}

Result<bool> TableReader::next(Row& row) {
    if (!pending_.empty()) {
        row = std::move(pending_.front());
        pending_.pop_front();
        return true;
    }
    if (!reader_) return false;
    return read_kept(row);
}

}  // namespace brevora::csv
