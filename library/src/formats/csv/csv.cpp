#include "formats/csv/csv.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "formats/csv/chunker.h"
#include "formats/csv/sliding_window.h"
#include "formats/csv/to_markdown.h"
#include "modes/arg_rules.h"

namespace brevora::csv {

namespace {

Status validate(const Options& o) {
    if (!modes::TABLE_MODES.has(o.mode))
        return modes::refuse_mode(modes::Refusal::Csv, o.name);
    return modes::check(modes::Checks::Table, o.mode, o.sizes());
}

}  // namespace

Result<ChunkList> build_chunks(ByteView data, const Options& o) {
    auto records = o.mode == modes::Mode::SlidingWindow ? build_sliding_window_chunks(data, o)
                                                         : build_row_chunks(data, o);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Result<ChunkList> chunk_from_bytes(ByteView data, const Options& options) {
    if (auto s = validate(options); !s) return std::move(s).error();
    return build_chunks(data, options);
}

Result<ChunkList> chunk(std::string_view path, const Options& options) {
    if (path.size() < 4 || !(ends_with_ci(path, ".csv") || ends_with_ci(path, ".tsv")))
        return ChunkError::invalid_argument(fmt::format("Expected .csv or .tsv file path, got: {}", path));
    if (auto s = validate(options); !s) return std::move(s).error();
    auto bytes = read_whole_file(path);
    if (!bytes) return std::move(bytes).error();
    return build_chunks(*bytes, options);
}

std::optional<uint8_t> csv_delimiter_for(std::string_view ext) {
    if (ext == "tsv") return uint8_t{'\t'};
    return std::nullopt;
}

Options map_csv_args(std::string_view ext, const modes::ModeParams& params) {
    Options o;
    const modes::Mode m = params.mode;
    o.mode = params.with_default(modes::Mode::Row).mode;
    o.name = m == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : params.name;
    if (m == modes::Mode::PageAware) o.rows_per_chunk = params.paragraphs_per_page;
    else o.rows_per_chunk = params.sentences_per_chunk == 0 ? 1 : params.sentences_per_chunk;
    o.window_size = params.window_size;
    o.overlap = params.overlap;
    o.delimiter = csv_delimiter_for(ext);
    o.encoding = "auto";
    return o;
}

Result<std::string> to_markdown_from_bytes(ByteView data, std::optional<uint8_t> delimiter, std::string_view encoding) {
    return to_markdown::csv_to_markdown_from_bytes(data, delimiter, encoding);
}

namespace {

Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    return chunk_from_bytes(data, map_csv_args(formats::ext_of(filename), params));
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
    {.family = formats::Family::Table, .description = "a CSV or TSV table (.csv, .tsv)"},
    {.rows = formats::CheckRows::Own, .refusal = modes::Refusal::Csv}};

}  // namespace brevora::csv
