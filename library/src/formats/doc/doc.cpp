/*
 * Turns a legacy Word document, given as a path or as bytes in memory, into chunks or Markdown,
 * with or without its images, and registers those entry points in one format table. The text-only
 * routes load a flat list of paragraphs through ParsedDoc and hand it to the mode builder or the
 * Markdown renderer. The image routes skip that list and pass the raw bytes to the image code.
 * Path entry points validate the path before reading anything, and a failure at any step is
 * returned at once.
 */
#include "formats/doc/doc.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/file_io.h"
#include "formats/doc/images.h"
#include "formats/doc/loader.h"
#include "modes/office97/modes.h"
#include "formats/doc/to_markdown.h"

namespace brevora::doc {

using modes::office97::as_parse;
using modes::office97::build_by_mode;
using modes::office97::records_to_chunks;

Status validate_doc_path(std::string_view path) {
    // The suffix is tested before the disk is touched, so a missing "a.txt" is reported as an
    // invalid argument, not as a file that was not found.
    if (path.size() >= 4 && ends_with_ci(path, ".doc")) {
        struct stat st;
        const std::string p(path);
        // stat stops at the first NUL, so a path such as "a.doc\0b.doc" would be looked up as
        // "a.doc"; it is refused with EINVAL instead.
        const int err = p.find('\0') != std::string::npos ? EINVAL : ::stat(p.c_str(), &st) != 0 ? errno : 0;
        if (err != 0) return ChunkError::io(err, fmt::format("File not found: {}", path));
        return ok_status();
    }
    return ChunkError::invalid_argument(fmt::format("Expected .doc file path, got: {}", path));
}

namespace {

constexpr std::string_view FAILED_READ = "Failed to read .doc file";

// `file`, when given, is the buffer the document was read from: it holds the stories' text, then
// goes back to this thread's next read.
Result<std::vector<DocParagraph>> paragraphs_of(Result<ParsedDoc> doc, std::string file = {}) {
    if (!doc) {
        recycle_file_buffer(std::move(file));
        return ChunkError::parse(std::move(doc).error().message);
    }
    // The buffer must be lent before all_paragraphs runs, since that call rebuilds the text.
    doc->lend(std::move(file));
    auto paragraphs = doc->all_paragraphs();
    // Taken back before the result is checked, so the buffer is recycled when the paragraphs fail
    // too.
    recycle_file_buffer(doc->take_spare());
    if (!paragraphs) return ChunkError::parse(std::move(paragraphs).error().message);
    return std::move(paragraphs.value());
}

}  // namespace

Result<std::vector<DocParagraph>> load_doc_paragraphs_bytes(ByteView bytes) {
    return paragraphs_of(ParsedDoc::open(bytes));
}

Result<std::pair<std::vector<IndexedDocParagraph>, std::vector<DocParagraph>>> load_doc_paragraphs_indexed_bytes(
    ByteView bytes) {
    auto doc = ParsedDoc::open(bytes);
    if (!doc) return ChunkError::parse(std::move(doc).error().message);
    // A failure in the main text ends the call before the side stories are read; they come back as
    // a separate list, without the index type of the main paragraphs.
    auto main = doc->main_paragraphs_indexed();
    if (!main) return ChunkError::parse(std::move(main).error().message);
    std::vector<DocParagraph> side;
    doc->append_side_stories(side);
    return std::make_pair(std::move(main.value()), std::move(side));
}

Result<std::vector<DocParagraph>> load_doc_paragraphs(std::string_view path) {
    auto bytes = read_container_file(path);
    if (!bytes) return read_failure(FAILED_READ, std::move(bytes).error());
    // The document keeps copies of the streams it reads: the file's bytes are not needed after.
    auto doc = ParsedDoc::open(*bytes);
    // Checked after parsing but before the parse result is looked at: if the bytes did not stay
    // intact, the caller gets a read failure, not a misleading parse error. It must also come
    // before take_buffer, which moves the bytes away.
    if (auto st = bytes->intact(); !st) return read_failure(FAILED_READ, std::move(st).error());
    return paragraphs_of(std::move(doc), std::move(*bytes).take_buffer());
}

namespace {

// Takes the loader's Result unopened, so the path and bytes routes share one error exit and a load
// error passes through unchanged.
Result<ChunkList> chunk_paragraphs(Result<std::vector<DocParagraph>> paragraphs, std::string_view source,
                                   const modes::ModeParams& params) {
    if (!paragraphs) return std::move(paragraphs).error();
    auto records = build_by_mode(std::move(paragraphs.value()), params);
    if (!records) return std::move(records).error();
    return records_to_chunks(source, std::move(records.value()));
}


Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    if (auto ok = validate_doc_path(path); !ok) return std::move(ok).error();
    return chunk_paragraphs(load_doc_paragraphs(path), path, params);
}

Result<ChunkList> chunk_from_bytes(ByteView bytes, std::string_view file_name, const modes::ModeParams& params) {
    return chunk_paragraphs(load_doc_paragraphs_bytes(bytes), file_name, params);
}

Result<std::string> to_markdown(std::string_view path) {
    if (auto ok = validate_doc_path(path); !ok) return std::move(ok).error();
    auto paragraphs = load_doc_paragraphs(path);
    if (!paragraphs) return std::move(paragraphs).error();
    return render_markdown(std::move(paragraphs.value()));
}

Result<std::string> to_markdown_from_bytes(ByteView bytes) {
    auto paragraphs = load_doc_paragraphs_bytes(bytes);
    if (!paragraphs) return std::move(paragraphs).error();
    return render_markdown(std::move(paragraphs.value()));
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    if (auto ok = validate_doc_path(path); !ok) return std::move(ok).error();
    // Built before the file is opened, so refused parameters fail without a read. In chunk, the
    // parameters are first used after the paragraphs are loaded, so there a file error is reported
    // first.
    auto builder = modes::office97::checked_builder(modes::Refusal::Doc, params);
    if (!builder) return std::move(builder).error();
    // as_parse wraps only what the callback returns; errors from reading the file do not pass
    // through it.
    return on_container_file(
        path, [&](ByteView bytes) { return as_parse(images::chunk_with_images_impl_bytes(*builder, bytes, path)); },
        FAILED_READ);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, std::string_view file_name,
                                                      const modes::ModeParams& params) {
    auto builder = modes::office97::checked_builder(modes::Refusal::Doc, params);
    if (!builder) return std::move(builder).error();
    return as_parse(images::chunk_with_images_impl_bytes(*builder, bytes, file_name));
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    if (auto ok = validate_doc_path(path); !ok) return std::move(ok).error();
    return on_container_file(
        path, [](ByteView bytes) { return as_parse(to_markdown_with_images_bytes(bytes)); }, FAILED_READ);
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes) {
    return as_parse(to_markdown_with_images_bytes(bytes));
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"doc"};
// The bytes handlers and the path handlers are listed in the same order: chunks, Markdown, chunks
// with images, Markdown with images. The two Markdown functions over bytes take no file name,
// hence their adapters.
constinit const formats::Format FORMAT{
    "doc", EXTENSIONS, modes::DOCUMENT_MODES,
    {&chunk_from_bytes, formats::markdown_bytes_unnamed<&to_markdown_from_bytes>, &chunk_with_images_from_bytes,
     formats::markdown_pictures_bytes_unnamed<&to_markdown_with_images_from_bytes>},
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images},
    {.family = formats::Family::Paragraph, .description = "a Word 97-2003 document (.doc)"},
    formats::binary_office_arguments(modes::Refusal::Doc, &validate_doc_path)};

}  // namespace brevora::doc
