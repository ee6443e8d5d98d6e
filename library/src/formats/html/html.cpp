/*
 * Turns HTML into chunks or Markdown, with or without the page's pictures. Path forms test the
 * file name, then hand a byte-level function to a shared file helper, so a path and its bytes take
 * the same route. Chunking goes from bytes through records to chunks; Markdown goes from decoded
 * text through a converter that charges an output budget. The picture variants scan the decoded
 * text separately and join the results. FORMAT exposes these functions as one table entry.
 */
#include "formats/html/html.h"

#include <fmt/format.h>

#include <optional>

#include "formats/entry.h"
#include "codecs/encoding/html_charset.h"
#include "formats/html/images.h"
#include "modes/dialects.h"
#include "text/blocks/html/to_markdown.h"

namespace brevora::html {

using text::html::html_to_markdown_str;

namespace {

// The reserve call reads records->size() before the records are moved out; keep that order.
Result<ChunksWithImages> with_images(ByteView data, std::optional<std::string_view> page_path,
                                     const modes::ModeParams& params) {
    // Only the picture search uses this decoded text; build_records is given the original bytes.
    std::string text = encoding::decode_html(data);
    auto records = build_records(data, params);
    if (!records) return std::move(records).error();
    ChunksWithImages out;
    auto infos = images::collect_html_images(text, page_path, out.images);
    out.chunks.reserve(infos.size() + records->size());
    for (const auto& info : infos) out.chunks.push_back(images::image_chunk(info));
    for (auto& c : html::records_to_chunks(std::move(records).value())) out.chunks.push_back(std::move(c));
    return out;
}

// The budget is tested before pictures are collected, so an overspent page returns the error
// without reading any picture file. Spending exactly the limit passes: with a limit of 100, 100
// used succeeds and 101 fails.
Result<MarkdownWithImages> markdown_with_images(ByteView data, std::optional<std::string_view> page_path,
                                               CallContext& call) {
    // Kept in a local because both the converter and the picture search read it.
    std::string text = encoding::decode_html(data);
    MarkdownWithImages out;
    std::string md = html_to_markdown_str(text, text::html::Literal::Escaped, &call.output);
    if (call.output.used() > call.output.limit()) return call.output.error();
    auto infos = images::collect_html_images(text, page_path, out.images);
    out.markdown = images::append_picture_links(std::move(md), infos);
    return out;
}

}  // namespace

// Looks at the name alone, not the file. "a.HTM" passes; "a.xhtml" fails because the dot is part
// of the suffix.
Status ensure_html(std::string_view path) {
    if (ends_with_ci(path, ".html") || ends_with_ci(path, ".htm")) return ok_status();
    return ChunkError::invalid_argument(fmt::format("Expected .html or .htm file path, got: {}", path));
}

Result<RecordList> build_records(ByteView data, const modes::ModeParams& params) {
    return modes::html_records(data, params);
}

// The brevora:: qualifier selects the outer function, since ordinary lookup here finds this one
// first.
ChunkList records_to_chunks(RecordList records) { return brevora::records_to_chunks(std::move(records)); }

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    auto records = build_records(data, params);
    if (!records) return std::move(records).error();
    return html::records_to_chunks(std::move(records).value());
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_html(path), path, chunk_from_bytes, params);
}

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

Result<std::string> to_markdown_from_bytes(ByteView data, CallContext& call) {
    std::string md = to_markdown_counted(data, call.output);
    if (call.output.used() > call.output.limit()) return call.output.error();
    return md;
}

// Does not report overspending itself; to_markdown_from_bytes does so by comparing used() with
// limit() afterwards.
std::string to_markdown_counted(ByteView data, OutputBudget& counted) {
    return text::html::owned_html_to_markdown(encoding::decode_html(data), text::html::Literal::Escaped, &counted);
}

Result<std::string> to_markdown(std::string_view path) {
    return formats::read_checked(ensure_html(path), path,
                                 [](ByteView data, CallContext& call) { return to_markdown_from_bytes(data, call); });
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params) {
    return with_images(data, std::nullopt, params);
}

// The path is passed twice: first to read the page, then on to with_images as the base for
// relative picture names.
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_html(path), path, with_images, path, params);
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data, CallContext& call) {
    return markdown_with_images(data, std::nullopt, call);
}

// The lambda carries the path along as the page path. For "docs/a.html", a src of "pics/b.png" is
// looked up as "docs/pics/b.png".
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    return formats::read_checked(ensure_html(path), path, [&](ByteView data, CallContext& call) {
        return markdown_with_images(data, path, call);
    });
}

// Written without dots and separate from the suffixes in ensure_html, so a new extension must be
// added in both places.
constexpr std::string_view EXTENSIONS[] = {"html", "htm"};
// "structural" is the default mode under another name; chunk_html_structural has always been
// offered on its own.
constexpr formats::Alias ALIASES[] = {
    {"_structural", modes::Mode::Structural, false},
};
// Functions are matched to slots by position, so their order matters. constinit requires constant
// initialization, making the entry ready before any dynamic initializer runs.
constinit const formats::Format FORMAT{
    "html", EXTENSIONS, modes::DOCUMENT_MODES,
    formats::unnamed_bytes<&chunk_from_bytes, &to_markdown_from_bytes, &chunk_with_images_from_bytes,
                           &to_markdown_with_images_from_bytes>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images, &stream},
    {.aliases = ALIASES, .description = "an HTML page (.html, .htm)"},
    {.refusal = modes::Refusal::Html, .path_test = &ensure_html}};

}  // namespace brevora::html
