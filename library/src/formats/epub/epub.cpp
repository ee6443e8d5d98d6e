/*
 * Turns an EPUB, given as bytes or as a path, into chunks or Markdown, with or without its
 * pictures. Two workers parse the package and pass it to the extract functions, and four thin
 * wrappers around them fix the picture flag and pick the result's shape. Byte entry points run a
 * wrapper through own_call and path entry points through with_file, while the format table entry
 * at the end lists the same functions. The first step that fails ends the call with its error.
 */
#include "formats/epub/epub.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/epub/extract.h"
#include "formats/epub/package.h"

namespace brevora::epub {

namespace {

// One budget, call.output, serves both steps: parse only reads its limit to cap the book's text,
// then chunk_package spends it on the blocks the chapters are scanned into.
Result<ChunksWithImages> chunk_bytes(ByteView data, bool with_pictures, const modes::ModeParams& params,
                                     CallContext& call) {
    auto pkg = package::parse(data, call.output, with_pictures);
    if (!pkg) return std::move(pkg).error();
    // Text is chunked before the pictures are copied, so a failing chapter returns without that
    // work, though pictures come first in the result.
    auto records = extract::chunk_package(*pkg, params, call.output);
    if (!records) return std::move(records).error();
    ChunksWithImages out;
    if (with_pictures) {
        out.chunks = extract::picture_chunks(*pkg);
        out.images = extract::picture_list(*pkg);
    }
    // Counts the picture chunks already in place: with 2 pictures and 5 records it reserves 7, and
    // the text starts at index 2. The record count must be read here, before the next line moves
    // the records away.
    out.chunks.reserve(out.chunks.size() + records->size());
    for (Chunk& c : records_to_chunks(std::move(records).value())) out.chunks.push_back(std::move(c));
    return out;
}

Result<MarkdownWithImages> markdown_bytes(ByteView data, bool with_pictures, CallContext& call) {
    auto pkg = package::parse(data, call.output, with_pictures);
    if (!pkg) return std::move(pkg).error();
    auto markdown = extract::package_to_markdown(*pkg, call.output);
    if (!markdown) return std::move(markdown).error();
    MarkdownWithImages out;
    out.markdown = std::move(markdown).value();
    if (with_pictures) out.images = extract::picture_list(*pkg);
    return out;
}

// The four forms within a call, on its context.
Result<ChunkList> chunks_in_call(ByteView data, const modes::ModeParams& params, CallContext& call) {
    // With false, parse stops before reading the manifest's pictures, so the images dropped here
    // are an empty list.
    auto r = chunk_bytes(data, false, params, call);
    if (!r) return std::move(r).error();
    return std::move(r->chunks);
}

Result<ChunksWithImages> chunks_with_images_in_call(ByteView data, const modes::ModeParams& params,
                                                    CallContext& call) {
    return chunk_bytes(data, true, params, call);
}

Result<std::string> markdown_in_call(ByteView data, CallContext& call) {
    auto r = markdown_bytes(data, false, call);
    if (!r) return std::move(r).error();
    return std::move(r->markdown);
}

Result<MarkdownWithImages> markdown_with_images_in_call(ByteView data, CallContext& call) {
    return markdown_bytes(data, true, call);
}

// The path forms: extension, then the file (the boundary checks a chunker's mode between them).
template <typename F>
auto with_file(std::string_view path, F&& then) {
    // The extension check is an argument, so it has already run when read_checked_container is
    // entered.
    return formats::read_checked_container(ensure_epub(path), path, then);
}

}  // namespace

Status ensure_epub(std::string_view path) {
    return formats::expect_extension(path, ".epub");
}

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    return formats::own_call<&chunks_in_call>(data, params);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params) {
    return formats::own_call<&chunks_with_images_in_call>(data, params);
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    // The lambda holds params by reference, which is enough because its result is returned before
    // the caller's params can go away.
    return with_file(path, [&](ByteView data, CallContext& call) { return chunks_in_call(data, params, call); });
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    return with_file(path,
                     [&](ByteView data, CallContext& call) { return chunks_with_images_in_call(data, params, call); });
}

// Not lazy: a failure in the last chapter returns an error and none of the earlier chunks.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

Result<std::string> to_markdown_from_bytes(ByteView data) { return formats::own_call<&markdown_in_call>(data); }

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data) {
    return formats::own_call<&markdown_with_images_in_call>(data);
}

// Markdown takes no mode parameters, so the wrapper already has the signature with_file calls and
// needs no lambda.
Result<std::string> to_markdown(std::string_view path) { return with_file(path, markdown_in_call); }

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    return with_file(path, markdown_with_images_in_call);
}

// Written without the dot, unlike the ".epub" that ensure_epub tests; a new extension has to be
// added in both places.
constexpr std::string_view EXTENSIONS[] = {"epub"};
// constinit makes the compiler reject any initializer that needs run-time work, so the entry is
// ready before dynamic initialization starts.
constinit const formats::Format FORMAT{
    "epub", EXTENSIONS, modes::DOCUMENT_MODES,
    formats::unnamed_bytes<&chunks_in_call, &markdown_in_call, &chunks_with_images_in_call,
                           &markdown_with_images_in_call>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images, &stream},
    {.picture_args = formats::PictureArgs::Sheet, .description = "an EPUB book (.epub)"},
    // A bad mode is reported before the file is read.
    {.refusal = modes::Refusal::EpubList,
     .path = {formats::CheckAt::PathTested, formats::CheckAt::PathTested},
     .path_pictures = {formats::CheckAt::PathTested, formats::CheckAt::PathTested},
     .path_test = &ensure_epub}};

}  // namespace brevora::epub
