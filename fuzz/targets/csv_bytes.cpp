// CSV bytes through the chunk and Markdown entry points. The first five bytes pick the mode, the
// flags, the encoding name, the sizes and the delimiter. Invariants: arguments that pass the
// checks only ever fail with the reading stage's Parse errors, every text is valid UTF-8, and
// the row builder numbers exactly the rows the whole-table read returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "formats/csv/chunker.h"
#include "formats/csv/csv.h"
#include "formats/csv/to_markdown.h"
#include "codecs/encoding/encoding.h"

namespace csv = brevora::csv;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr const char* MODES[] = {"row", "default", "page_aware", "sliding_window"};
// Indexed by the top three bits of the flags, 0 to 7, so the table must keep eight entries; MODES
// likewise needs four for its two bits.
constexpr const char* ENCODINGS[] = {"auto", "utf-8", "utf-8-bom", "latin-1", "windows-1252", "UTF-8", "Auto", "utf8"};
constexpr uint64_t HUGE = std::numeric_limits<uint64_t>::max();

// An allow-list of message openings: a Parse error with any other text aborts the run, so
// rewording one of these messages in the reader means changing it here too.
bool reading_error(const brevora::ChunkError& e) {
    if (e.kind != brevora::ChunkError::Kind::Parse) return false;
    const std::string_view m = e.message;
    return m.starts_with("Unsupported encoding: ") || m.starts_with("Failed to decode CSV bytes as ") ||
           m.starts_with("Failed to read CSV header: invalid UTF-8 in field ") ||
           m.starts_with("Failed to read CSV row: invalid UTF-8 in field ") ||
           m.starts_with("CSV text would exceed ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Bits 0-1 pick the mode, 2 to 4 are switches and 5-7 pick the encoding. For example 0x35
    // gives "default", headers on, empty rows kept, a delimiter from data[4] and "utf-8".
    const uint8_t flags = data[0];
    const char* mode = MODES[flags & 3];
    const bool include_headers = flags & 4;
    const bool skip_empty_rows = flags & 8;
    const bool has_delimiter = flags & 16;
    const char* encoding = ENCODINGS[flags >> 5];
    // 255 selects the largest uint64_t to provoke overflow in size arithmetic; other values give 1
    // to 8, never zero.
    const uint64_t rows_per_chunk = data[1] == 255 ? HUGE : 1 + data[1] % 8;
    const uint64_t window_size = data[2] == 255 ? HUGE : 1 + data[2] % 6;
    // Keeps the overlap below the window, and the window is at least 1, so the modulo never
    // divides by zero. With a window of 3, a byte of 7 gives 1 and 255 gives 2.
    const uint64_t overlap = data[3] == 255 ? window_size - 1 : data[3] % window_size;
    const std::optional<uint8_t> delimiter = has_delimiter ? std::optional<uint8_t>(data[4]) : std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 5), size - 5);

    csv::Options options = brevora::modes::options_in_mode<csv::Options>(mode);
    options.rows_per_chunk = rows_per_chunk;
    options.window_size = window_size;
    options.overlap = overlap;
    options.include_headers = include_headers;
    options.delimiter = delimiter;
    options.encoding = encoding;
    options.skip_empty_rows = skip_empty_rows;
    auto chunks = csv::build_chunks(bytes, options);
    if (!chunks) {
        check(reading_error(chunks.error()));
    } else {
        for (const auto& c : *chunks) {
            check(brevora::encoding::is_valid_utf8(c.content));
            check(c.metadata["row_start"].get<uint64_t>() <= c.metadata["row_end"].get<uint64_t>());
        }
        // The last chunk's row_end must equal the table's row count: five rows end at 5, and no
        // chunks means no rows. The table read takes no header option, so include_headers must not
        // shift the numbering. Sliding windows are left out of this comparison.
        if (std::string_view(mode) != "sliding_window") {
            auto table = csv::parse_csv_to_rows(bytes, delimiter, encoding, skip_empty_rows);
            check(table.ok());
            const uint64_t rows = chunks->empty() ? 0 : chunks->back().metadata["row_end"].get<uint64_t>();
            check(rows == table->rows.size());
        }
    }

    // Runs even when chunking failed, and takes neither the mode nor the row options, so its
    // outcome is judged on its own.
    auto markdown = csv::to_markdown::csv_to_markdown_from_bytes(bytes, delimiter, encoding);
    if (!markdown) check(reading_error(markdown.error()));
    else check(brevora::encoding::is_valid_utf8(*markdown));
    return 0;
}
