#include "formats/spreadsheet/spreadsheet.h"

#include <fmt/format.h>

#include "base/core_limits.h"
#include "base/file_io.h"
#include "formats/spreadsheet/modes.h"
#include "formats/spreadsheet/images.h"
#include "formats/spreadsheet/to_markdown.h"
#include "modes/arg_rules.h"

namespace brevora::spreadsheet {

namespace {

ChunkError to_error(ChunkError f) { return stream::build_err(std::move(f)); }

// Reads the file behind a path that passed the extension check.
Result<std::string> read_spreadsheet(std::string_view path) {
    if (auto st = ensure_spreadsheet(path); !st) return std::move(st).error();
    return read_whole_file(path);
}

}  // namespace

bool is_supported_spreadsheet(std::string_view path) { return FORMAT.claims_path(path); }

Status ensure_spreadsheet(std::string_view path) {
    if (is_supported_spreadsheet(path)) return ok_status();
    return ChunkError::invalid_argument(
        fmt::format("Expected a spreadsheet file ({}), got: {}", FORMAT.dotted_list(), path));
}

Result<Options> map_xlsx_args(const modes::ModeParams& params) {
    if (auto st = modes::check(modes::Checks::WorkbookBytes, params.mode, modes::sizes_of(params)); !st)
        return std::move(st).error();
    Options o;
    o.mode = params.with_default(modes::Mode::Row).mode;
    o.name = params.mode == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : params.name;
    o.rows_per_chunk = params.sentences_per_chunk == 3 ? 1 : params.sentences_per_chunk;
    o.window_size = params.window_size;
    o.overlap = params.overlap;
    return o;
}

std::optional<Result<RecordList>> build_mode_records(ByteView data, std::string_view extension,
                                                     const Options& o, OutputBudget& budget) {
    using modes::Mode;
    const SheetOptions& sh = o.sheets;
    switch (o.mode) {
        case Mode::Default:
        case Mode::Row:
            return spreadsheet::build_row_chunks(data, extension, o.rows_per_chunk, sh.include_headers, sh.sheet_names,
                                          sh.skip_empty_rows, budget);
        case Mode::Sheet:
            return sheet::build_sheet_chunks(data, extension, sh.include_headers, sh.sheet_names, sh.skip_empty_rows,
                                             o.max_chunk_chars, budget);
        case Mode::Table:
            return table_region::build_table_chunks(data, extension, sh.include_headers, sh.sheet_names,
                                                    sh.skip_empty_rows, o.max_chunk_chars, budget);
        case Mode::Semantic:
            return semantic::build_semantic_chunks(data, extension, o.rows_per_chunk, sh.include_headers,
                                                   sh.sheet_names, sh.skip_empty_rows, budget);
        case Mode::SlidingWindow:
            return sliding_window::build_sliding_window_chunks(data, extension, o.window_size, o.overlap, sh, budget);
        case Mode::PageAware:
            return page_aware::build_page_aware_chunks(data, extension, sh.include_headers, sh.sheet_names,
                                                       sh.skip_empty_rows, o.max_chunk_chars, budget);
        default: return std::nullopt;
    }
}

std::optional<Result<ChunkList>> run_mode(ByteView data, std::string_view extension, const Options& options,
                                          OutputBudget& budget) {
    auto records = build_mode_records(data, extension, options, budget);
    if (!records) return std::nullopt;
    if (!*records) return Result<ChunkList>(to_error(std::move(*records).error()));
    return Result<ChunkList>(records_to_chunks(std::move(*records).value()));
}

namespace {

// The bytes forms within a call, on its context; the public ones make their own.
Result<ChunkList> chunk_in_call(ByteView data, std::string_view extension, const Options& o, CallContext& call) {
    for (const modes::Checks checks : {modes::Checks::Workbook, modes::Checks::WorkbookWindow})
        if (auto st = modes::check(checks, o.mode, o.sizes()); !st) return std::move(st).error();
    auto r = run_mode(data, extension, o, call.output);
    if (!r)
        return modes::refuse_mode(modes::Refusal::XlsxList, o.name);
    return std::move(*r);
}

Result<ChunksWithImages> chunk_with_images_in_call(ByteView data, std::string_view extension, const Options& o,
                                                   CallContext& call) {
    if (auto st = modes::check(modes::Checks::Workbook, o.mode, o.sizes()); !st) return std::move(st).error();
    // Pictures cover every sheet of the workbook, whatever the sheet filter of the text chunks.
    std::vector<std::string> all_sheets;
    {
        auto wb = spreadsheet::open_spreadsheet_from_bytes(data, extension);
        if (!wb) return ChunkError::parse(std::move(wb).error().message);
        all_sheets = (*wb)->sheet_names();
    }
    if (auto st = modes::check(modes::Checks::WorkbookWindow, o.mode, o.sizes()); !st) return std::move(st).error();
    auto text = run_mode(data, extension, o, call.output);
    if (!text) return modes::refuse_mode(modes::Refusal::Xlsx, o.name);
    if (!*text) return std::move(*text).error();
    ChunksWithImages out;
    const auto placed = extension == "ods" ? images::collect_all_ods_images(data, all_sheets, out.images)
                                           : images::collect_all_sheet_images(data, all_sheets, out.images);
    out.chunks = images::picture_chunks(placed);
    ChunkList& chunks = **text;
    out.chunks.reserve(out.chunks.size() + chunks.size());
    for (Chunk& c : chunks) out.chunks.push_back(std::move(c));
    return out;
}

Result<std::string> to_markdown_in_call(std::string_view bytes, std::string_view extension, CallContext& call) {
    auto r = to_markdown::to_markdown(bytes, extension, call.output);
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

Result<MarkdownWithImages> to_markdown_with_images_in_call(std::string_view bytes, std::string_view extension,
                                                           CallContext& call) {
    auto r = to_markdown::to_markdown_with_images(bytes, extension, call.output);
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

}  // namespace

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view extension, const Options& o) {
    return formats::own_call<&chunk_in_call>(data, extension, o);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view extension, const Options& o) {
    return formats::own_call<&chunk_with_images_in_call>(data, extension, o);
}

Result<ChunkList> chunk(std::string_view path, const Options& options) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_from_bytes(*bytes, formats::ext_of(path), options);
}

Result<std::unique_ptr<ChunkSource>> stream_from_path(std::string_view path, const Options& options) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return stream::stream_from_bytes(*bytes, formats::ext_of(path), options);
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const Options& options) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_with_images_from_bytes(*bytes, formats::ext_of(path), options);
}

Result<std::string> to_markdown_from_bytes(std::string_view bytes, std::string_view extension) {
    return formats::own_call<&to_markdown_in_call>(bytes, extension);
}

Result<std::string> to_markdown_from_path(std::string_view path) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return to_markdown_from_bytes(*bytes, formats::ext_of(path));
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(std::string_view bytes, std::string_view extension) {
    return formats::own_call<&to_markdown_with_images_in_call>(bytes, extension);
}

Result<MarkdownWithImages> to_markdown_with_images_from_path(std::string_view path) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return to_markdown_with_images_from_bytes(*bytes, formats::ext_of(path));
}

namespace {

Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params,
                                    CallContext& call) {
    auto o = map_xlsx_args(params);
    if (!o) return std::move(o).error();
    return chunk_in_call(data, formats::ext_of(filename), *o, call);
}

Result<ChunksWithImages> chunk_pictures_named_bytes(ByteView data, std::string_view filename,
                                                    const modes::ModeParams& params, CallContext& call) {
    auto o = map_xlsx_args(params);
    if (!o) return std::move(o).error();
    return chunk_with_images_in_call(data, formats::ext_of(filename), *o, call);
}

Result<std::string> markdown_named_bytes(ByteView data, std::string_view filename, CallContext& call) {
    return to_markdown_in_call(data, formats::ext_of(filename), call);
}

Result<MarkdownWithImages> markdown_pictures_named_bytes(ByteView data, std::string_view filename, CallContext& call) {
    return to_markdown_with_images_in_call(data, formats::ext_of(filename), call);
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"xlsx", "xls", "xlsm", "xlsb", "ods", "xltx", "xltm"};
constinit const formats::Format FORMAT{
    "xlsx", EXTENSIONS, modes::SHEET_MODES,
    {&chunk_named_bytes, &markdown_named_bytes, &chunk_pictures_named_bytes, &markdown_pictures_named_bytes},
    {},
    {.family = formats::Family::Workbook, .description = "a workbook (.xlsx, .xlsm, .xltx, .xltm, .xlsb, .xls, .ods)"},
    {.rows = formats::CheckRows::Own, .refusal = modes::Refusal::XlsxList}};

}  // namespace brevora::spreadsheet
