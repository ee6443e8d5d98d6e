#include "formats/docx/docx.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/docx/path_check.h"
#include "formats/docx/page_aware.h"
#include "formats/docx/section.h"
#include "formats/docx/semantic.h"
#include "formats/docx/sentence.h"
#include "formats/docx/sliding_window.h"
#include "formats/docx/structural.h"
#include "formats/docx/to_markdown.h"
#include "modes/mode.h"

namespace brevora::docx {

namespace {

using modes::Mode;

// The mode with its own parameters checked; the other parameters are ignored.
Result<Mode> check_mode(const modes::ModeParams& params) { return formats::document_mode(params, "DOCX"); }

}  // namespace

Result<bool> ensure_docx(std::string_view path) {
    return formats::expect_kind(is_word_ooxml(path), "Word OOXML", FORMAT, path);
}

Result<ChunkList> chunk_from_bytes(ByteView bytes, const modes::ModeParams& params) {
    auto m = check_mode(params);
    if (!m) return std::move(m).error();
    switch (*m) {
        case Mode::Structural: return formats::parse_failure(structural::chunk(bytes));
        case Mode::Section: return formats::parse_failure(section::chunk(bytes));
        case Mode::Semantic: return formats::parse_failure(semantic::chunk(bytes));
        case Mode::Sentence: return formats::parse_failure(sentence::chunk(bytes, params.sentences_per_chunk));
        case Mode::PageAware: return formats::parse_failure(page_aware::chunk(bytes, params.paragraphs_per_page));
        case Mode::SlidingWindow: return formats::parse_failure(sliding_window::chunk(bytes, params.window_size,
            params.overlap));
        default: return modes::unknown_mode("DOCX", params);
    }
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_docx(path), path, chunk_from_bytes, params);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, const modes::ModeParams& params) {
    auto m = check_mode(params);
    if (!m) return std::move(m).error();
    switch (*m) {
        case Mode::Structural: return formats::parse_failure(structural::chunk_with_images(bytes));
        case Mode::Section: return formats::parse_failure(section::chunk_with_images(bytes));
        case Mode::Semantic: return formats::parse_failure(semantic::chunk_with_images(bytes));
        case Mode::Sentence: return formats::parse_failure(sentence::chunk_with_images(bytes,
            params.sentences_per_chunk));
        case Mode::PageAware: return formats::parse_failure(page_aware::chunk_with_images(bytes,
            params.paragraphs_per_page));
        case Mode::SlidingWindow:
            return formats::parse_failure(sliding_window::chunk_with_images(bytes, params.window_size, params.overlap));
        default: return modes::unknown_mode("DOCX", params);
    }
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_docx(path), path, chunk_with_images_from_bytes, params);
}

Result<std::string> to_markdown_from_bytes(ByteView bytes) {
    return formats::parse_failure(markdown::to_markdown(bytes));
}

Result<std::string> to_markdown(std::string_view path) {
    return formats::on_file(ensure_docx(path), path, to_markdown_from_bytes);
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes) {
    return formats::parse_failure(markdown::to_markdown_with_images(bytes));
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    return formats::on_file(ensure_docx(path), path, to_markdown_with_images_from_bytes);
}

constexpr std::string_view EXTENSIONS[] = {"docx", "docm", "dotx", "dotm"};
constinit const formats::Format FORMAT{
    "docx", EXTENSIONS, modes::DOCUMENT_MODES,
    formats::unnamed_bytes<&chunk_from_bytes, &to_markdown_from_bytes, &chunk_with_images_from_bytes,
                           &to_markdown_with_images_from_bytes>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images},
    {.family = formats::Family::Paragraph, .description = "a Word package (.docx, .docm, .dotx, .dotm)"}};

}  // namespace brevora::docx
