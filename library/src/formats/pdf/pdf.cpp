#include "formats/pdf/pdf.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "formats/entry.h"
#include "formats/pdf/output/markdown.h"
#include "formats/pdf/page/page_render.h"
#include "formats/pdf/parse.h"
#include "formats/pdf/output/stream.h"
#include "codecs/unicode.h"
#include "modes/meta_object.h"

namespace brevora::pdf {

namespace {
Status pdf_path(std::string_view path) {
    std::string lower = ascii_lower(path);
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".pdf") != 0)
        return ChunkError::invalid_argument(fmt::format("Expected .pdf file path, got: {}", path));
    return ok_status();
}
}  // namespace

Result<std::string> read(std::string_view path) {
    if (auto st = pdf_path(path); !st) return std::move(st).error();
    auto bytes = read_whole_file(path);
    if (!bytes) return read_failure("Failed to read PDF", std::move(bytes).error());
    return std::move(bytes).value();
}

modes::pipeline::Loaded pdf_loaded(std::string text, ImageList images, uint64_t total_pages) {
    modes::pipeline::Loaded l;
    l.text = author_block::normalize(std::move(text));
    l.images = std::move(images);
    l.document_metadata = std::move(modes::MetaObject(2).add("source_type", "pdf").add("total_pages", total_pages)).take();
    return l;
}

ChunkError diagnose(uint64_t total_pages, bool encrypted, const std::vector<std::string>& warnings) {
    if (encrypted)
        return ChunkError::parse(fmt::format(
            "PDF is encrypted ({} page(s)); its text and images cannot be read without the password. "
            "This is not a scanned document \u2014 passing list_images will not help.",
            total_pages));
    if (!warnings.empty()) {
        std::string l;
        for (size_t i = 0; i < warnings.size() && i < 3; ++i) {
            if (i) l += "; ";
            l += warnings[i];
        }
        if (warnings.size() > 3) l = fmt::format("{}; and {} more", l, warnings.size() - 3);
        return ChunkError::parse(fmt::format(
            "PDF contains no extractable text ({} page(s)), and {} image(s) could not be decoded: {}. This is not "
            "a plain scan \u2014 the page content is present but in a form this build cannot read.",
            total_pages, warnings.size(), l));
    }
    return ChunkError::parse(
        fmt::format("PDF contains no extractable text ({} page(s) scanned or image-only). OCR is not enabled; "
                    "pass list_images to get one rendered image per page.",
                    total_pages));
}

Result<modes::pipeline::Loaded> load(ByteView bytes, bool want_images, bool per_page, const FileBytes* file) {
    auto parsed = parse::parse(bytes, want_images, per_page, file);
    if (auto* failed = std::get_if<pdf::document::OpenResult>(&parsed)) {
        // A file that needs a password gets the same explanation in every function and mode.
        if (failed->needs_password) return diagnose(failed->locked_pages, true, {});
        return ChunkError::parse(failed->error);
    }
    ParsedPdf& p = std::get<ParsedPdf>(parsed);
    std::string text = p.text_found ? std::move(p.text) : std::string();
    if (!unicode::trim(text).empty() || !p.images.empty())
        return pdf_loaded(std::move(text), std::move(p.images), p.total_pages);
    if (want_images && p.total_pages != 0) {
        auto rendered = page_render::render_pages(bytes);
        if (!rendered) return std::move(rendered).error();
        if (!rendered->empty()) return pdf_loaded(std::move(text), std::move(rendered).value(), p.total_pages);
    }
    return diagnose(p.total_pages, p.encrypted, p.warnings);
}

namespace {

// load() within a call: the Markdown it made counted against the call's output budget, as the
// text any reader makes from its input is.
Result<modes::pipeline::Loaded> load_in_call(ByteView bytes, bool want_images, bool per_page, CallContext& call,
                                             const FileBytes* file = nullptr) {
    auto loaded = load(bytes, want_images, per_page, file);
    if (!loaded) return loaded;
    if (auto st = call.output.spend(loaded->text.size()); !st) return std::move(st).error();
    return loaded;
}

// A file's document, loaded within a call sized on the file: its bytes are let go before the
// caller goes on (chunking, or the Markdown's way out), which needs only what was loaded. A large
// file is mapped, and the pages of it read so far are let go as its pages are laid out: held
// whole, a manual's bytes were a tenth of its call's peak.
Result<modes::pipeline::Loaded> load_file(std::string_view path, bool want_images, bool per_page) {
    if (auto st = pdf_path(path); !st) return std::move(st).error();
    auto file = read_container_file(path);
    if (!file) return read_failure("Failed to read PDF", std::move(file).error());
    CallContext call(file->size());
    auto loaded = load_in_call(file->view(), want_images, per_page, call, &*file);
    if (auto st = file->intact(); !st) return read_failure("Failed to read PDF", std::move(st).error());
    recycle_file_buffer(std::move(*file));
    return loaded;
}

Result<MarkdownWithImages> with_images(Result<modes::pipeline::Loaded> loaded) {
    if (!loaded) return std::move(loaded).error();
    return MarkdownWithImages{std::move(loaded->text), std::move(loaded->images)};
}

// The bytes forms within a call, on its context; the public ones make their own.
Result<ChunkList> chunk_in_call(ByteView bytes, const modes::ModeParams& params, CallContext& call) {
    return formats::chunk_loaded(load_in_call(bytes, false, params.mode == modes::Mode::Default, call), params);
}
Result<std::string> markdown_in_call(ByteView bytes, CallContext& call) {
    return formats::markdown_loaded(load_in_call(bytes, false, false, call));
}
Result<ChunksWithImages> chunk_with_images_in_call(ByteView bytes, const modes::ModeParams& params,
                                                   CallContext& call) {
    return formats::chunk_loaded_with_images(load_in_call(bytes, true, params.mode == modes::Mode::Default, call),
                                             params);
}
Result<MarkdownWithImages> markdown_with_images_in_call(ByteView bytes, CallContext& call) {
    return with_images(load_in_call(bytes, true, false, call));
}

}  // namespace

Result<ChunkList> chunk_from_bytes(ByteView bytes, const modes::ModeParams& params) {
    return formats::own_call<&chunk_in_call>(bytes, params);
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::chunk_loaded(load_file(path, false, params.mode == modes::Mode::Default), params);
}

Result<std::string> to_markdown_from_bytes(ByteView bytes) { return formats::own_call<&markdown_in_call>(bytes); }

Result<std::string> to_markdown(std::string_view path) {
    return formats::markdown_loaded(load_file(path, false, false));
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, const modes::ModeParams& params) {
    return formats::own_call<&chunk_with_images_in_call>(bytes, params);
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    return formats::chunk_loaded_with_images(load_file(path, true, params.mode == modes::Mode::Default), params);
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes) {
    return formats::own_call<&markdown_with_images_in_call>(bytes);
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) { return with_images(load_file(path, true, false)); }

Result<std::unique_ptr<ChunkSource>> stream(std::string_view path, const modes::ModeParams& params) {
    auto bytes = read(path);
    if (!bytes) return std::move(bytes).error();
    return streaming::stream_from_bytes(std::move(bytes).value(), params);
}

constexpr std::string_view EXTENSIONS[] = {"pdf"};
// The two heading rankings by name.
constexpr formats::Alias ALIASES[] = {
    {"_fast", modes::Mode::Default, false},
    {"_structural", modes::Mode::Structural, false},
};
// A document that fails to load, or has no text, reports that before the arguments; the stream is
// handed out at once and reports either as its first step.
constexpr formats::Arguments arguments() {
    formats::Arguments a = formats::CHECKED_WHEN_LOADED;
    a.path_stream = formats::CheckOrder{formats::CheckAt::FirstStep, formats::CheckAt::FirstStep};
    return a;
}

constinit const formats::Format FORMAT{
    "pdf", EXTENSIONS, modes::DOCUMENT_MODES,
    formats::unnamed_bytes<&chunk_in_call, &markdown_in_call, &chunk_with_images_in_call,
                           &markdown_with_images_in_call>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images, nullptr, nullptr, &stream},
    {.aliases = ALIASES, .description = "a PDF (.pdf)"},
    arguments()};

}  // namespace brevora::pdf
