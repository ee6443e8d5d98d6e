#include "formats/csv/csv.h"

#include <fmt/format.h>

#include "base/chunk_stream.h"
#include "base/file_io.h"
#include "formats/csv/chunker.h"
#include "formats/csv/sliding_window.h"
#include "formats/csv/to_markdown.h"
#include "modes/arg_rules.h"

namespace brevora::csv {

Status ensure_table(std::string_view path) {
    if (ends_with_ci(path, ".csv") || ends_with_ci(path, ".tsv")) return ok_status();
    return ChunkError::invalid_argument(fmt::format("Expected .csv or .tsv file path, got: {}", path));
}

Result<ChunkList> build_chunks(ByteView data, const Options& o) {
    auto records = o.mode == modes::Mode::SlidingWindow ? build_sliding_window_chunks(data, o)
                                                         : build_row_chunks(data, o);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

namespace {

// The row builder's batches handed to `sink` as they are made, the last ones returned (or the
// window builder's chunks, all returned): produce_row_records says when.
Result<ChunkList> produce_on(ByteView data, const Options& o, const ChunkBatchSink& sink) {
    if (o.mode == modes::Mode::SlidingWindow) return build_chunks(data, o);
    auto rest = produce_row_records(data, o, [&sink](RecordList&& batch) { return sink(records_to_chunks(std::move(batch))); });
    if (!rest) return std::move(rest).error();
    return records_to_chunks(std::move(rest).value());
}

}  // namespace

Status produce_chunks(ByteView data, const Options& o, const ChunkBatchSink& sink) {
    return send_whole(produce_on(data, o, sink), sink);
}

namespace {

// `then` on the table's bytes once the path is accepted and its file read.
template <typename F>
auto on_table_file(std::string_view path, F&& then) -> decltype(then(ByteView())) {
    if (auto st = ensure_table(path); !st) return std::move(st).error();
    // A large table is mapped, not copied: every byte is read once, by the parser.
    return on_container_file(path, then);
}

}  // namespace

Result<ChunkList> chunk(std::string_view path, const Options& options) {
    return on_table_file(path, [&](ByteView bytes) { return build_chunks(bytes, options); });
}

Status produce(std::string_view path, const Options& options, const ChunkBatchSink& sink) {
    // The last chunks are handed on once the file is released: a table of huge cells is then never
    // held as its file, its reader's copies and its Python text at once.
    return send_whole(on_table_file(path, [&](ByteView bytes) { return produce_on(bytes, options, sink); }), sink);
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

Result<std::string> to_markdown_from_path(std::string_view path, std::optional<uint8_t> delimiter, std::string_view encoding) {
    return to_markdown::csv_to_markdown(path, delimiter, encoding);
}

namespace {

Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    return build_chunks(data, map_csv_args(formats::ext_of(filename), params));
}

// The arguments the bytes functions' mapping gives, the extension aside (it picks only the
// delimiter).
modes::CallArgs mapped_args(const modes::ModeParams& params) {
    return modes::row_call_args(params, map_csv_args({}, params).sizes());
}

Result<std::string> markdown_named_bytes(ByteView data, std::string_view filename) {
    return to_markdown_from_bytes(data, csv_delimiter_for(formats::ext_of(filename)), "auto");
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"csv", "tsv"};
// Every form names an unknown mode first, then holds every size whatever the mode; a path form
// tests its path before, and reads its file only once they pass.
constexpr formats::CheckOrder table_order(formats::CheckAt at) {
    return formats::CheckOrder::of(formats::mode_at(at), formats::sizes_at(at, modes::Checks::Table));
}

constinit const formats::Format FORMAT{
    "csv", EXTENSIONS, modes::TABLE_MODES,
    {&chunk_named_bytes, &markdown_named_bytes},
    {},
    {.family = formats::Family::Table, .description = "a CSV or TSV table (.csv, .tsv)"},
    {.refusal = modes::Refusal::Csv,
     .bytes = table_order(formats::CheckAt::Call),
     .path = table_order(formats::CheckAt::PathTested),
     .path_test = &ensure_table,
     .mapped = &mapped_args},
    {&chunk, &build_chunks, &produce, &produce_chunks}};

}  // namespace brevora::csv
