/*
 * Turns a workbook, given as a path or as bytes, into text chunks, text chunks with pictures, or
 * Markdown. The path functions check the extension, read the file and hand its bytes to the bytes
 * functions or to the stream. The bytes functions obtain a CallContext through formats::own_call
 * and run a helper ending in _in_call, which passes the context's output budget to the builder or
 * renderer. The functions placed in the format table already receive a context, so they call the
 * same helpers directly. The table entry at the end ties these together with the order in which
 * arguments are checked.
 */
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

// Applied by run_mode to what a builder reports. Failures to open a workbook or to render Markdown
// do not pass through here; they are made Parse errors where they occur.
ChunkError to_error(ChunkError f) { return stream::build_err(std::move(f)); }

// `then` on the bytes and extension of the workbook behind a path that passed the extension check.
template <typename F>
auto on_spreadsheet(std::string_view path, F&& then) -> decltype(then(ByteView(), path)) {
    // Runs before the file is touched, so a path with a wrong extension is refused for that reason
    // even when no such file exists.
    if (auto st = ensure_spreadsheet(path); !st) return std::move(st).error();
    return on_container_file(path, [&](ByteView bytes) { return then(bytes, formats::ext_of(path)); });
}

}  // namespace

// Asks the format table entry, which is built from EXTENSIONS, so the test and the list in the
// message below share one source.
bool is_supported_spreadsheet(std::string_view path) { return FORMAT.claims_path(path); }

Status ensure_spreadsheet(std::string_view path) {
    if (is_supported_spreadsheet(path)) return ok_status();
    return ChunkError::invalid_argument(
        fmt::format("Expected a spreadsheet file ({}), got: {}", FORMAT.dotted_list(), path));
}

Options map_xlsx_args(const modes::ModeParams& params) {
    Options o;
    // The mode and its name are defaulted separately, and both must become Row: the mode picks the
    // builder, the name is what a refusal quotes.
    o.mode = params.with_default(modes::Mode::Row).mode;
    o.name = params.mode == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : params.name;
    // A value of 3 cannot be told from an untouched default, so an explicit 3 also gives one row
    // per chunk, while 2 stays 2 and 4 stays 4.
    o.rows_per_chunk = params.sentences_per_chunk == 3 ? 1 : params.sentences_per_chunk;
    o.window_size = params.window_size;
    o.overlap = params.overlap;
    return o;
}

ChunkError unchecked_mode(const Options& o) { return modes::refuse_mode(FORMAT.args.refusal, o.name); }

// The two layers of the result differ in meaning: an empty optional says that no builder has the
// mode, an error inside says that the builder ran and failed.
std::optional<Result<RecordList>> build_mode_records(ByteView data, std::string_view extension,
                                                     const Options& o, OutputBudget& budget) {
    using modes::Mode;
    const SheetOptions& sh = o.sheets;
    switch (o.mode) {
        // Default is accepted beside Row for options that were not made by map_xlsx_args, which
        // has already replaced it.
        case Mode::Default:
        case Mode::Row:
            return spreadsheet::build_row_chunks(data, extension, o.rows_per_chunk, sh, budget);
        case Mode::Sheet:
            return sheet::build_sheet_chunks(data, extension, sh, o.max_chunk_chars, budget);
        case Mode::Table:
            return table_region::build_table_chunks(data, extension, sh, o.max_chunk_chars, budget);
        case Mode::Semantic:
            // Here rows_per_chunk matters only for sheets without a category column, which are cut
            // into slices of that many rows.
            return semantic::build_semantic_chunks(data, extension, o.rows_per_chunk, sh, budget);
        case Mode::SlidingWindow:
            return sliding_window::build_sliding_window_chunks(data, extension, o.window_size, o.overlap, sh, budget);
        case Mode::PageAware:
            return page_aware::build_page_aware_chunks(data, extension, sh, o.max_chunk_chars, budget);
        default: return std::nullopt;
    }
}

std::optional<Result<ChunkList>> run_mode(ByteView data, std::string_view extension, const Options& options,
                                          OutputBudget& budget) {
    auto records = build_mode_records(data, extension, options, budget);
    // The optional must be tested before the result inside it is read. An unknown mode stays
    // empty, so each caller can word its own refusal.
    if (!records) return std::nullopt;
    if (!*records) return Result<ChunkList>(to_error(std::move(*records).error()));
    return Result<ChunkList>(records_to_chunks(std::move(*records).value()));
}

namespace {

// The bytes forms within a call, on its context; the public ones make their own.
Result<ChunkList> chunk_in_call(ByteView data, std::string_view extension, const Options& o, CallContext& call) {
    // The budget belongs to the call, so everything written during one call is counted against the
    // same limit.
    auto r = run_mode(data, extension, o, call.output);
    if (!r) return unchecked_mode(o);
    return std::move(*r);
}

Result<ChunksWithImages> chunk_with_images_in_call(ByteView data, std::string_view extension, const Options& o,
                                                   CallContext& call) {
    // Pictures cover every sheet of the workbook, whatever the sheet filter of the text chunks.
    std::vector<std::string> all_sheets;
    {
        // Only the sheet names outlive this block. The handle to the workbook is dropped before
        // run_mode, which is given the raw bytes again.
        auto wb = spreadsheet::open_spreadsheet_from_bytes(data, extension);
        if (!wb) return ChunkError::parse(std::move(wb).error().message);
        all_sheets = (*wb)->sheet_names();
    }
    auto text = run_mode(data, extension, o, call.output);
    // An unknown mode is named only after the workbook has opened, in line with the picture check
    // orders below, which put the mode at CheckAt::Loaded.
    if (!text) return unchecked_mode(o);
    if (!*text) return std::move(*text).error();
    ChunksWithImages out;
    // The comparison is exact, so the extension has to arrive in lower case and without a dot to
    // select the ods collector. Both collectors fill out.images and return the placements that
    // become picture chunks.
    const auto placed = extension == "ods" ? images::collect_all_ods_images(data, all_sheets, out.images)
                                           : images::collect_all_sheet_images(data, all_sheets, out.images);
    out.chunks = images::picture_chunks(placed);
    ChunkList& chunks = **text;
    // The picture chunks are already in place, so room is made for both kinds before the text
    // chunks are moved in behind them.
    out.chunks.reserve(out.chunks.size() + chunks.size());
    for (Chunk& c : chunks) out.chunks.push_back(std::move(c));
    return out;
}

Result<std::string> to_markdown_in_call(std::string_view bytes, std::string_view extension, CallContext& call) {
    auto r = to_markdown::to_markdown(bytes, extension, call.output);
    // Only the message of the failure is kept. Whatever the renderer reports, an exhausted budget
    // included, reaches the caller as Parse.
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

Result<MarkdownWithImages> to_markdown_with_images_in_call(std::string_view bytes, std::string_view extension,
                                                           CallContext& call) {
    auto r = to_markdown::to_markdown_with_images(bytes, extension, call.output);
    // Same rule as for plain Markdown: the message survives, the kind of error becomes Parse.
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

}  // namespace

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view extension, const Options& o) {
    // own_call takes the helper as a template argument and supplies the CallContext, so each
    // public call starts with an output budget of its own.
    return formats::own_call<&chunk_in_call>(data, extension, o);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view extension, const Options& o) {
    return formats::own_call<&chunk_with_images_in_call>(data, extension, o);
}

Result<ChunkList> chunk(std::string_view path, const Options& options) {
    return on_spreadsheet(path, [&](ByteView bytes, std::string_view extension) {
        return chunk_from_bytes(bytes, extension, options);
    });
}

Result<std::unique_ptr<ChunkSource>> stream_from_path(std::string_view path, const Options& options) {
    return on_spreadsheet(path, [&](ByteView bytes, std::string_view extension) {
        // Bypasses run_mode and its CallContext: the stream receives the bytes and options and
        // returns a source to pull chunks from.
        return stream::stream_from_bytes(bytes, extension, options);
    });
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const Options& options) {
    return on_spreadsheet(path, [&](ByteView bytes, std::string_view extension) {
        return chunk_with_images_from_bytes(bytes, extension, options);
    });
}

Result<std::string> to_markdown_from_bytes(std::string_view bytes, std::string_view extension) {
    return formats::own_call<&to_markdown_in_call>(bytes, extension);
}

Result<std::string> to_markdown_from_path(std::string_view path) {
    return on_spreadsheet(path, [&](ByteView bytes, std::string_view extension) {
        return to_markdown_from_bytes(bytes, extension);
    });
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(std::string_view bytes, std::string_view extension) {
    return formats::own_call<&to_markdown_with_images_in_call>(bytes, extension);
}

Result<MarkdownWithImages> to_markdown_with_images_from_path(std::string_view path) {
    return on_spreadsheet(path, [&](ByteView bytes, std::string_view extension) {
        return to_markdown_with_images_from_bytes(bytes, extension);
    });
}

namespace {

Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params,
                                    CallContext& call) {
    // The file name serves only to give the extension. The parameters are mapped here, so the
    // helper sees the same kind of Options as it does from the public functions.
    return chunk_in_call(data, formats::ext_of(filename), map_xlsx_args(params), call);
}

Result<ChunksWithImages> chunk_pictures_named_bytes(ByteView data, std::string_view filename,
                                                    const modes::ModeParams& params, CallContext& call) {
    return chunk_with_images_in_call(data, formats::ext_of(filename), map_xlsx_args(params), call);
}

Result<std::string> markdown_named_bytes(ByteView data, std::string_view filename, CallContext& call) {
    return to_markdown_in_call(data, formats::ext_of(filename), call);
}

Result<MarkdownWithImages> markdown_pictures_named_bytes(ByteView data, std::string_view filename, CallContext& call) {
    return to_markdown_with_images_in_call(data, formats::ext_of(filename), call);
}

// The arguments the bytes functions' mapping gives, with the page size it reads before (the
// workbook has no pages of paragraphs).
modes::CallArgs mapped_args(const modes::ModeParams& params) {
    // Starts from the mapped options so that the checks judge the sizes the builders will use:
    // with sentences_per_chunk at 3, the rows per chunk checked are 1.
    modes::SizeValues sizes = map_xlsx_args(params).sizes();
    // Options has no field filled from this value, so it is taken from the raw parameters; without
    // it the page size could not be checked.
    sizes[modes::Size::ParagraphsPerPage] = params.paragraphs_per_page;
    return modes::row_call_args(params, sizes);
}

// What opening the workbook reports (Parse), for the picture forms, which open it before they
// look at the window or the mode.
Status opens(ByteView data, std::string_view filename) {
    // The workbook is opened just to learn whether it can be, and is dropped on return. The
    // picture helper opens it again for the sheet names.
    auto wb = spreadsheet::open_spreadsheet_from_bytes(data, formats::ext_of(filename));
    if (!wb) return ChunkError::parse(std::move(wb).error().message);
    return ok_status();
}

}  // namespace

// An extension added here is accepted by the path check through FORMAT, but the description in
// that entry is written by hand and has to be extended with it.
constexpr std::string_view EXTENSIONS[] = {"xlsx", "xls", "xlsm", "xlsb", "ods", "xltx", "xltm"};

namespace {

using formats::CheckAt;
using formats::CheckOrder;
using formats::mode_at;
using formats::sizes_at;
using modes::Checks;
using modes::Refusal;

// The chunkers hold the sizes every mode holds, then the window's, then name an unknown mode; the
// bytes functions first hold the page size their mapping reads. A path form reads its file first.
// The picture chunkers open the workbook before the window and the mode, which they refuse in
// words of their own. The stream holds only the chosen mode's sizes, then names an unknown mode.
constexpr CheckOrder BYTES = CheckOrder::of(sizes_at(CheckAt::Call, Checks::WorkbookBytes),
                                            sizes_at(CheckAt::Call, Checks::Workbook),
                                            sizes_at(CheckAt::Call, Checks::WorkbookWindow), mode_at(CheckAt::Call));
constexpr CheckOrder BYTES_PICTURES =
    CheckOrder::of(sizes_at(CheckAt::Call, Checks::WorkbookBytes), sizes_at(CheckAt::Call, Checks::Workbook),
                   sizes_at(CheckAt::Loaded, Checks::WorkbookWindow), mode_at(CheckAt::Loaded, Refusal::Xlsx));
// Has no WorkbookBytes step, since the path functions take Options directly and do not go through
// map_xlsx_args.
constexpr CheckOrder PATH = CheckOrder::of(sizes_at(CheckAt::Opened, Checks::Workbook),
                                           sizes_at(CheckAt::Opened, Checks::WorkbookWindow), mode_at(CheckAt::Opened));
constexpr CheckOrder PATH_PICTURES =
    CheckOrder::of(sizes_at(CheckAt::Opened, Checks::Workbook), sizes_at(CheckAt::Loaded, Checks::WorkbookWindow),
                   mode_at(CheckAt::Loaded, Refusal::Xlsx));
constexpr CheckOrder PATH_STREAM =
    CheckOrder::of(sizes_at(CheckAt::Opened, Checks::WorkbookStream), mode_at(CheckAt::Opened, Refusal::XlsxStream));

}  // namespace

// constinit makes the compiler reject any initializer that is not constant, so the entry is ready
// before dynamic initialization starts and other static objects can use it. Anything added here
// must therefore be a constant expression, as the check orders and function addresses are. The
// refusal set here is also the one unchecked_mode reads.
constinit const formats::Format FORMAT{
    "xlsx", EXTENSIONS, modes::SHEET_MODES,
    {&chunk_named_bytes, &markdown_named_bytes, &chunk_pictures_named_bytes, &markdown_pictures_named_bytes},
    {},
    {.family = formats::Family::Workbook, .description = "a workbook (.xlsx, .xlsm, .xltx, .xltm, .xlsb, .xls, .ods)"},
    {.refusal = Refusal::XlsxList,
     .bytes = BYTES,
     .bytes_pictures = BYTES_PICTURES,
     .path = PATH,
     .path_pictures = PATH_PICTURES,
     .path_stream = PATH_STREAM,
     .path_test = &ensure_spreadsheet,
     .load = &opens,
     .mapped = &mapped_args},
    {},
    {&chunk, &stream_from_path, &chunk_with_images}};

}  // namespace brevora::spreadsheet
