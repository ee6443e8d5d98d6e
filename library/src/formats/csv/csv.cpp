#include "formats/csv/csv.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "formats/csv/chunker.h"
#include "formats/csv/sliding_window.h"
#include "formats/csv/to_markdown.h"

namespace brevora::csv {

namespace {

Status validate(modes::Mode mode, uint64_t rows_per_chunk, uint64_t window_size, uint64_t overlap) {
    if (!modes::TABLE_MODES.has(mode))
        return ChunkError::invalid_argument(
            "mode must be 'row', 'default', 'sliding_window', or 'page_aware' for CSV");
    if (rows_per_chunk == 0) return ChunkError::invalid_argument("rows_per_chunk must be greater than 0");
    if (window_size == 0) return ChunkError::invalid_argument("window_size must be greater than 0");
    if (overlap >= window_size) return ChunkError::invalid_argument("overlap must be less than window_size");
    return ok_status();
}

}  // namespace

Result<ChunkList> build_chunks(ByteView data, modes::Mode mode, uint64_t rows_per_chunk, uint64_t window_size,
                               uint64_t overlap, bool include_headers, std::optional<uint8_t> delimiter,
                               std::string_view encoding, bool skip_empty_rows) {
    auto records = mode == modes::Mode::SlidingWindow
                       ? build_sliding_window_chunks(data, window_size, overlap, include_headers, delimiter, encoding,
                                                     skip_empty_rows)
                       : build_row_chunks(data, rows_per_chunk, include_headers, delimiter, encoding, skip_empty_rows);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view mode, uint64_t rows_per_chunk,
                                   uint64_t window_size, uint64_t overlap, bool include_headers,
                                   std::optional<uint8_t> delimiter, std::string_view encoding,
                                   bool skip_empty_rows) {
    const modes::Mode m = modes::mode_of(mode);
    if (auto s = validate(m, rows_per_chunk, window_size, overlap); !s) return std::move(s).error();
    return build_chunks(data, m, rows_per_chunk, window_size, overlap, include_headers, delimiter, encoding,
                        skip_empty_rows);
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t rows_per_chunk, uint64_t window_size,
                        uint64_t overlap, bool include_headers, std::optional<uint8_t> delimiter,
                        std::string_view encoding, bool skip_empty_rows) {
    if (path.size() < 4 || !(ends_with_ci(path, ".csv") || ends_with_ci(path, ".tsv")))
        return ChunkError::invalid_argument(fmt::format("Expected .csv or .tsv file path, got: {}", path));
    const modes::Mode m = modes::mode_of(mode);
    if (auto s = validate(m, rows_per_chunk, window_size, overlap); !s) return std::move(s).error();
    auto bytes = read_whole_file(path);
    if (!bytes) return std::move(bytes).error();
    return build_chunks(*bytes, m, rows_per_chunk, window_size, overlap, include_headers, delimiter, encoding,
                        skip_empty_rows);
}

std::optional<uint8_t> csv_delimiter_for(std::string_view ext) {
    if (ext == "tsv") return uint8_t{'\t'};
    return std::nullopt;
}

CsvArgs map_csv_args(std::string_view ext, const modes::ModeParams& params) {
    CsvArgs a;
    const modes::Mode m = params.mode;
    a.mode = m == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : params.name;
    if (m == modes::Mode::PageAware) a.rows_per_chunk = params.paragraphs_per_page;
    else a.rows_per_chunk = params.sentences_per_chunk == 0 ? 1 : params.sentences_per_chunk;
    a.window_size = params.window_size;
    a.overlap = params.overlap;
    a.include_headers = true;
    a.delimiter = csv_delimiter_for(ext);
    a.encoding = "auto";
    a.skip_empty_rows = true;
    return a;
}

Result<std::string> to_markdown_from_bytes(ByteView data, std::optional<uint8_t> delimiter, std::string_view encoding) {
    return to_markdown::csv_to_markdown_from_bytes(data, delimiter, encoding);
}

namespace {

// The call's mode as parsed, "default" read as "row".
Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    const CsvArgs a = map_csv_args(formats::ext_of(filename), params);
    const modes::Mode m = params.with_default(modes::Mode::Row).mode;
    if (auto s = validate(m, a.rows_per_chunk, a.window_size, a.overlap); !s) return std::move(s).error();
    return build_chunks(data, m, a.rows_per_chunk, a.window_size, a.overlap, a.include_headers, a.delimiter,
                        a.encoding, a.skip_empty_rows);
}

Result<std::string> markdown_named_bytes(ByteView data, std::string_view filename) {
    return to_markdown_from_bytes(data, csv_delimiter_for(formats::ext_of(filename)), "auto");
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"csv", "tsv"};
constinit const formats::Format FORMAT{
    "csv", EXTENSIONS, modes::TABLE_MODES,
    {&chunk_named_bytes, &markdown_named_bytes},
    {},
    {.family = formats::Family::Table, .description = "a CSV or TSV table (.csv, .tsv)"}};

}  // namespace brevora::csv
