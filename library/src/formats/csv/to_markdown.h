// A CSV or TSV table as one Markdown pipe table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::csv::to_markdown {

// A header line, a separator line and one line per non-blank data record, joined by LF with no
// final LF; the header vote decides between the first record and "Column {}" names. Rows are
// padded with empty cells to the table's width (at most CSV_MARKDOWN_MAX_COLUMNS, or wider when
// the first record is); nothing is cut. Empty input, or no data line when the delimiter is
// detected, gives the empty text. Parse errors: decode_bytes' messages, "Failed to read CSV
// header: {}", "Failed to read CSV row: {}", "CSV text would exceed {} bytes".
Result<std::string> csv_to_markdown_from_bytes(ByteView data, std::optional<uint8_t> delimiter,
                                               std::string_view encoding);

// Io "CSV file not found: {}" when the path cannot be looked up, Io when it cannot be read; then
// csv_to_markdown_from_bytes. Any extension is accepted.
Result<std::string> csv_to_markdown(std::string_view path, std::optional<uint8_t> delimiter,
                                    std::string_view encoding);

}  // namespace brevora::csv::to_markdown
