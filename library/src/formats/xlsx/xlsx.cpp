/*
 * Turns a workbook, given as a path or as bytes with an extension, into text chunks, chunks with
 * pictures, a chunk stream or Markdown. The path functions check the extension, read the file
 * whole and hand the bytes on. Chunking checks the sizes, lets run_mode pick one builder for the
 * mode, and converts that builder's records to chunks; a failure at any step goes back as the
 * error of a Result. FORMAT, at the end, offers the same work for bytes with a file name, after
 * map_xlsx_args has translated the general parameters. The functions share no mutable state.
 */
#include "formats/xlsx/xlsx.h"

#include <fmt/format.h>

#include "base/core_limits.h"
#include "base/file_io.h"
#include "formats/xlsx/modes.h"
#include "formats/xlsx/images.h"
#include "formats/xlsx/to_markdown.h"

namespace brevora::xlsx {

namespace {

// Applied by run_mode to failures of the mode builders only; argument errors are returned without
// passing through here.
ChunkError to_error(ChunkError f) { return stream::build_err(std::move(f)); }

// Reads the file behind a path that passed the extension check.
Result<std::string> read_spreadsheet(std::string_view path) {
    // The name is checked before the disk is touched, so a path with a wrong extension gets the
    // argument error even when no such file exists.
    if (auto st = ensure_spreadsheet(path); !st) return std::move(st).error();
    return read_whole_file(path);
}

// rows_per_chunk, then max_chunk_chars: checked in every mode, before the mode name.
Status check_sizes(uint64_t rows_per_chunk, uint64_t max_chunk_chars) {
    if (rows_per_chunk == 0) return ChunkError::invalid_argument("rows_per_chunk must be greater than 0");
    if (max_chunk_chars == 0) return ChunkError::invalid_argument("max_chunk_chars must be greater than 0");
    return ok_status();
}

}  // namespace

bool is_supported_spreadsheet(std::string_view path) { return FORMAT.claims_path(path); }

// Looks at the path text only and opens nothing; success says nothing about the file's existence
// or content.
Status ensure_spreadsheet(std::string_view path) {
    if (is_supported_spreadsheet(path)) return ok_status();
    return ChunkError::invalid_argument(
        fmt::format("Expected a spreadsheet file ({}), got: {}", FORMAT.dotted_list(), path));
}

// Translates the general mode parameters into workbook arguments. Window sizes and the row count
// are copied without a range check here: check_sizes and run_mode refuse bad values later. The
// sheet filter is left as XlsxArgs initialises it.
Result<XlsxArgs> map_xlsx_args(const modes::ModeParams& params) {
    const modes::Mode m = params.mode;
    // Zero is refused in page_aware mode only; in other modes the value is ignored. It is not
    // carried into XlsxArgs, since the page_aware builder is sized by max_chunk_chars.
    if (m == modes::Mode::PageAware && params.paragraphs_per_page == 0)
        return ChunkError::invalid_argument("paragraphs_per_page must be greater than 0");
    XlsxArgs a;
    // The default mode takes the name of the row mode; any other mode keeps the caller's own
    // spelling, which error messages then quote.
    a.mode = m == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : params.name;
    // A sentence count of 3 becomes 1 row per chunk, while other values carry over: 2 stays 2, 10
    // stays 10, and 0 stays 0, to be refused by check_sizes.
    a.rows_per_chunk = params.sentences_per_chunk == 3 ? 1 : params.sentences_per_chunk;
    a.window_size = params.window_size;
    a.overlap = params.overlap;
    // ModeParams has no say in these settings here; a caller who needs other values has to use
    // chunk_from_bytes or its siblings, which take them as arguments.
    a.include_headers = true;
    a.skip_empty_rows = true;
    a.max_chunk_chars = limits::SHEET_CHUNK_DEFAULT_CHARS;
    return a;
}

// Gives the lower-case extension without its dot, taken from the last path component:
// "a.b/Report.XLSX" gives "xlsx", while "a.b/report" gives an empty string because the folder's
// dot is cut off first. Only '/' separates folders.
std::string ext_of(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view comp = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = comp.rfind('.');
    // A dot in first place marks a hidden file, not an extension, so ".xlsx" gives an empty
    // string. A trailing dot, as in "book.", passes this test and gives an empty string too.
    if (dot == std::string_view::npos || dot == 0) return {};
    return ascii_lower(comp.substr(dot + 1));
}

// Picks the builder for a mode. The outer optional is empty only when the mode has no builder
// here; a builder's own failure sits in the inner Result. Each builder receives just the limits it
// works with: rows_per_chunk for row and semantic, window_size and overlap for sliding_window,
// max_chunk_chars for sheet, table and page_aware.
std::optional<Result<RecordList>> build_mode_records(
    ByteView data, std::string_view extension, modes::Mode mode, uint64_t rows_per_chunk, uint64_t window_size,
    uint64_t overlap, bool include_headers, std::vector<std::string> sheet_names, bool skip_empty_rows,
    uint64_t max_chunk_chars) {
    using modes::Mode;
    // Each case returns, so sheet_names is moved at most once although several cases name it.
    switch (mode) {
        case Mode::Default:
        case Mode::Row:
            return xlsx::build_row_chunks(data, extension, rows_per_chunk, include_headers, std::move(sheet_names),
                                            skip_empty_rows);
        case Mode::Sheet:
            return sheet::build_sheet_chunks(data, extension, include_headers, std::move(sheet_names),
                                             skip_empty_rows, max_chunk_chars);
        case Mode::Table:
            return table_region::build_table_chunks(data, extension, include_headers, std::move(sheet_names),
                                                    skip_empty_rows, max_chunk_chars);
        case Mode::Semantic:
            return semantic::build_semantic_chunks(data, extension, rows_per_chunk, include_headers,
                                                   std::move(sheet_names), skip_empty_rows);
        case Mode::SlidingWindow:
            return sliding_window::build_sliding_window_chunks(data, extension, window_size, overlap,
                                                               include_headers, std::move(sheet_names),
                                                               skip_empty_rows);
        case Mode::PageAware:
            return page_aware::build_page_aware_chunks(data, extension, include_headers, std::move(sheet_names),
                                                       skip_empty_rows, max_chunk_chars);
        // Not an error yet: the callers turn the empty optional into their own message, because
        // they still hold the mode name as the user wrote it.
        default: return std::nullopt;
    }
}

// Runs the mode and converts its records to chunks. An empty optional means an unknown mode, and a
// Result with an error means bad window sizes or a failed build, so callers must test both layers,
// the optional first.
std::optional<Result<ChunkList>> run_mode(ByteView data, std::string_view extension, modes::Mode mode,
                                          uint64_t rows_per_chunk, uint64_t window_size, uint64_t overlap,
                                          bool include_headers, std::vector<std::string> sheet_names,
                                          bool skip_empty_rows, uint64_t max_chunk_chars) {
    // The window builder makes the same two tests, but making them here yields invalid_argument
    // errors that skip to_error, and does so before any workbook data is parsed.
    if (mode == modes::Mode::SlidingWindow) {
        // Zero has to be tested first: overlap is unsigned, so a window_size of 0 would always
        // satisfy the next test and give the overlap message instead.
        if (window_size == 0) return Result<ChunkList>(ChunkError::invalid_argument("window_size must be greater than 0"));
        // The window advances by window_size - overlap rows, which must be at least 1: a window of
        // 10 with overlap 9 moves one row at a time, and 10 with 10 would never move.
        if (overlap >= window_size)
            return Result<ChunkList>(ChunkError::invalid_argument("overlap must be less than window_size"));
    }
    auto records = build_mode_records(data, extension, mode, rows_per_chunk, window_size, overlap, include_headers,
                                      std::move(sheet_names), skip_empty_rows, max_chunk_chars);
    if (!records) return std::nullopt;
    // The star reaches through the optional to the Result, so this tests the build itself and not
    // the mode.
    if (!*records) return Result<ChunkList>(to_error(std::move(*records).error()));
    return Result<ChunkList>(records_to_chunks(std::move(*records).value()));
}

namespace {

// chunk_from_bytes with the mode already looked up; `mode` is the name the messages quote.
Result<ChunkList> chunk_bytes_in_mode(ByteView data, std::string_view extension, modes::Mode m, std::string_view mode,
                                      uint64_t rows_per_chunk, uint64_t window_size, uint64_t overlap,
                                      bool include_headers, std::vector<std::string> sheet_names,
                                      bool skip_empty_rows, uint64_t max_chunk_chars) {
    // Sizes come first, so a call with both a zero size and an unknown mode reports the size.
    if (auto st = check_sizes(rows_per_chunk, max_chunk_chars); !st) return std::move(st).error();
    auto r = run_mode(data, extension, m, rows_per_chunk, window_size, overlap, include_headers,
                      std::move(sheet_names), skip_empty_rows, max_chunk_chars);
    // The mode names are spelled out in this message; a case added to build_mode_records needs its
    // name added here as well.
    if (!r)
        return ChunkError::invalid_argument(fmt::format(
            "mode must be one of [default, page_aware, row, semantic, sheet, sliding_window, table] for XLSX, got: '{}'",
            mode));
    return std::move(*r);
}

// chunk_with_images_from_bytes with the mode already looked up; `mode` is the name the messages
// quote.
Result<ChunksWithImages> chunk_with_images_in_mode(ByteView data, std::string_view extension, modes::Mode m,
                                                   std::string_view mode, uint64_t rows_per_chunk,
                                                   uint64_t window_size, uint64_t overlap, bool include_headers,
                                                   std::vector<std::string> sheet_names, bool skip_empty_rows,
                                                   uint64_t max_chunk_chars) {
    if (auto st = check_sizes(rows_per_chunk, max_chunk_chars); !st) return std::move(st).error();
    // Pictures cover every sheet of the workbook, whatever the sheet filter of the text chunks.
    std::vector<std::string> all_sheets;
    {
        // The workbook is opened in its own block just to copy the sheet names, and is released
        // before run_mode parses the same bytes again. A file that can't be opened therefore fails
        // with a parse error before the mode or the window sizes are looked at.
        auto wb = xlsx::open_spreadsheet_from_bytes(data, extension);
        if (!wb) return ChunkError::parse(std::move(wb).error().message);
        all_sheets = (*wb)->sheet_names();
    }
    auto text = run_mode(data, extension, m, rows_per_chunk, window_size, overlap, include_headers,
                         std::move(sheet_names), skip_empty_rows, max_chunk_chars);
    if (!text) return ChunkError::invalid_argument(fmt::format("Unknown XLSX mode: {}", mode));
    // run_mode has already mapped this error, so it goes back unchanged.
    if (!*text) return std::move(*text).error();
    ChunksWithImages out;
    // The comparison is exact, so the extension must arrive in lower case and without a dot, as
    // ext_of returns it. The image data goes to out.images, and the returned placements are what
    // the picture chunks are made from.
    const auto placed = extension == "ods" ? images::collect_all_ods_images(data, all_sheets, out.images)
                                           : images::collect_all_sheet_images(data, all_sheets, out.images);
    // Picture chunks come first and the text chunks follow in their own order: 2 pictures and 5
    // text chunks give 7 entries, with text starting at index 2.
    out.chunks = images::picture_chunks(placed);
    ChunkList& chunks = **text;
    out.chunks.reserve(out.chunks.size() + chunks.size());
    for (Chunk& c : chunks) out.chunks.push_back(std::move(c));
    return out;
}

}  // namespace

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view extension, std::string_view mode,
                                   uint64_t rows_per_chunk, uint64_t window_size, uint64_t overlap,
                                   bool include_headers, std::vector<std::string> sheet_names,
                                   bool skip_empty_rows, uint64_t max_chunk_chars) {
    // The mode travels twice, as the looked-up value that selects the builder and as the original
    // text that an error message quotes.
    return chunk_bytes_in_mode(data, extension, modes::mode_of(mode), mode, rows_per_chunk, window_size, overlap,
                               include_headers, std::move(sheet_names), skip_empty_rows, max_chunk_chars);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view extension,
                                                      std::string_view mode, uint64_t rows_per_chunk,
                                                      uint64_t window_size, uint64_t overlap, bool include_headers,
                                                      std::vector<std::string> sheet_names, bool skip_empty_rows,
                                                      uint64_t max_chunk_chars) {
    return chunk_with_images_in_mode(data, extension, modes::mode_of(mode), mode, rows_per_chunk, window_size,
                                     overlap, include_headers, std::move(sheet_names), skip_empty_rows,
                                     max_chunk_chars);
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t rows_per_chunk,
                        uint64_t window_size, uint64_t overlap, bool include_headers,
                        std::vector<std::string> sheet_names, bool skip_empty_rows, uint64_t max_chunk_chars) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_from_bytes(*bytes, ext_of(path), mode, rows_per_chunk, window_size, overlap, include_headers,
                            std::move(sheet_names), skip_empty_rows, max_chunk_chars);
}

Result<std::unique_ptr<ChunkSource>> stream_from_path(std::string_view path, std::string_view mode, uint64_t rows_per_chunk,
                                                        uint64_t window_size, uint64_t overlap,
                                                        bool include_headers, std::vector<std::string> sheet_names,
                                                        bool skip_empty_rows, uint64_t max_chunk_chars) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    // The file's bytes and the extension string end with this call, so the returned source must
    // not keep views into either.
    return stream::stream_from_bytes(*bytes, ext_of(path), mode, rows_per_chunk, window_size, overlap,
                                     include_headers, std::move(sheet_names), skip_empty_rows, max_chunk_chars);
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, std::string_view mode, uint64_t rows_per_chunk,
                                           uint64_t window_size, uint64_t overlap, bool include_headers,
                                           std::vector<std::string> sheet_names, bool skip_empty_rows,
                                           uint64_t max_chunk_chars) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_with_images_from_bytes(*bytes, ext_of(path), mode, rows_per_chunk, window_size, overlap,
                                        include_headers, std::move(sheet_names), skip_empty_rows, max_chunk_chars);
}

Result<std::string> to_markdown_from_bytes(std::string_view bytes, std::string_view extension) {
    auto r = to_markdown::to_markdown(bytes, extension);
    // Whatever the converter reports becomes a parse error; only its message text is carried over.
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

Result<std::string> to_markdown_from_path(std::string_view path) {
    auto bytes = read_spreadsheet(path);
    // Errors from the extension check or from reading keep their own kind and are not rewrapped as
    // parse errors.
    if (!bytes) return std::move(bytes).error();
    return to_markdown_from_bytes(*bytes, ext_of(path));
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(std::string_view bytes, std::string_view extension) {
    auto r = to_markdown::to_markdown_with_images(bytes, extension);
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

Result<MarkdownWithImages> to_markdown_with_images_from_path(std::string_view path) {
    auto bytes = read_spreadsheet(path);
    if (!bytes) return std::move(bytes).error();
    return to_markdown_with_images_from_bytes(*bytes, ext_of(path));
}

namespace {

// Adapter for the FORMAT table: the file name supplies only the extension, and no file is opened.
// The parameters are mapped first, so a page_aware error from map_xlsx_args comes before the size
// checks.
Result<ChunkList> chunk_named_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    auto a = map_xlsx_args(params);
    if (!a) return std::move(a).error();
    return chunk_bytes_in_mode(data, formats::ext_of(filename), params.with_default(modes::Mode::Row).mode, a->mode,
                               a->rows_per_chunk, a->window_size, a->overlap, a->include_headers,
                               std::move(a->sheet_names), a->skip_empty_rows, a->max_chunk_chars);
}

// Same translation as chunk_named_bytes, but through the picture path, so the workbook must open
// before the mode is run.
Result<ChunksWithImages> chunk_pictures_named_bytes(ByteView data, std::string_view filename,
                                                    const modes::ModeParams& params) {
    auto a = map_xlsx_args(params);
    if (!a) return std::move(a).error();
    return chunk_with_images_in_mode(data, formats::ext_of(filename), params.with_default(modes::Mode::Row).mode,
                                     a->mode, a->rows_per_chunk, a->window_size, a->overlap, a->include_headers,
                                     std::move(a->sheet_names), a->skip_empty_rows, a->max_chunk_chars);
}

Result<std::string> markdown_named_bytes(ByteView data, std::string_view filename) {
    return to_markdown_from_bytes(data, formats::ext_of(filename));
}

Result<MarkdownWithImages> markdown_pictures_named_bytes(ByteView data, std::string_view filename) {
    return to_markdown_with_images_from_bytes(data, formats::ext_of(filename));
}

}  // namespace

// Written in lower case without dots, the same form ext_of returns. The description in FORMAT
// repeats this list as text, so a new extension belongs in both.
constexpr std::string_view EXTENSIONS[] = {"xlsx", "xls", "xlsm", "xlsb", "ods", "xltx", "xltm"};
// The four handlers are matched by position: chunks, Markdown, chunks with pictures, Markdown with
// pictures. constinit makes the table ready before any dynamic initialisation runs, so start-up
// code elsewhere can read it.
constinit const formats::Format FORMAT{
    "xlsx", EXTENSIONS, modes::SHEET_MODES,
    {&chunk_named_bytes, &markdown_named_bytes, &chunk_pictures_named_bytes, &markdown_pictures_named_bytes},
    {},
    {.family = formats::Family::Workbook, .description = "a workbook (.xlsx, .xlsm, .xltx, .xltm, .xlsb, .xls, .ods)"}};

}  // namespace brevora::xlsx
