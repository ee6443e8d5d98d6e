#include "formats/docx/docx.h"

#include <fmt/format.h>

#include "base/file_io.h"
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
Result<Mode> check_mode(const modes::ModeParams& params) {
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    if (!modes::kDocumentModes.has(params.mode)) return modes::unknown_mode("DOCX", params);
    return params.with_default(Mode::Structural).mode;
}

template <typename T>
Result<T> parse_result(Outcome<T> r) {
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

Result<std::string> read_docx(std::string_view path) {
    auto ok = ensure_docx(path);
    if (!ok) return std::move(ok).error();
    return read_whole_file(path);
}

}  // namespace

Result<bool> ensure_docx(std::string_view path) {
    if (is_word_ooxml(path)) return true;
    return ChunkError::invalid_argument(
        fmt::format("Expected a Word OOXML file ({}), got: {}", kFormat.dotted_list(), path));
}

Result<ChunkList> chunk_from_bytes(ByteView bytes, std::string_view mode, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    const modes::ModeParams params = modes::parse(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    auto m = check_mode(params);
    if (!m) return std::move(m).error();
    switch (*m) {
        case Mode::Structural: return parse_result(structural::chunk(bytes));
        case Mode::Section: return parse_result(section::chunk(bytes));
        case Mode::Semantic: return parse_result(semantic::chunk(bytes));
        case Mode::Sentence: return parse_result(sentence::chunk(bytes, sentences_per_chunk));
        case Mode::PageAware: return parse_result(page_aware::chunk(bytes, paragraphs_per_page));
        case Mode::SlidingWindow: return parse_result(sliding_window::chunk(bytes, window_size, overlap));
        default: return modes::unknown_mode("DOCX", params);
    }
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    auto bytes = read_docx(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_from_bytes(*bytes, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, std::string_view mode, uint64_t window_size,
                                                      uint64_t overlap, uint64_t sentences_per_chunk,
                                                      uint64_t paragraphs_per_page) {
    const modes::ModeParams params = modes::parse(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    auto m = check_mode(params);
    if (!m) return std::move(m).error();
    switch (*m) {
        case Mode::Structural: return parse_result(structural::chunk_with_images(bytes));
        case Mode::Section: return parse_result(section::chunk_with_images(bytes));
        case Mode::Semantic: return parse_result(semantic::chunk_with_images(bytes));
        case Mode::Sentence: return parse_result(sentence::chunk_with_images(bytes, sentences_per_chunk));
        case Mode::PageAware: return parse_result(page_aware::chunk_with_images(bytes, paragraphs_per_page));
        case Mode::SlidingWindow:
            return parse_result(sliding_window::chunk_with_images(bytes, window_size, overlap));
        default: return modes::unknown_mode("DOCX", params);
    }
}

Result<ChunksWithImages> chunk_with_images(std::string_view path, std::string_view mode, uint64_t window_size,
                                           uint64_t overlap, uint64_t sentences_per_chunk,
                                           uint64_t paragraphs_per_page) {
    auto bytes = read_docx(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_with_images_from_bytes(*bytes, mode, window_size, overlap, sentences_per_chunk,
                                        paragraphs_per_page);
}

Result<std::string> to_markdown_from_bytes(ByteView bytes) { return parse_result(markdown::to_markdown(bytes)); }

Result<std::string> to_markdown(std::string_view path) {
    auto bytes = read_docx(path);
    if (!bytes) return std::move(bytes).error();
    return to_markdown_from_bytes(*bytes);
}

Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes) {
    return parse_result(markdown::to_markdown_with_images(bytes));
}

Result<MarkdownWithImages> to_markdown_with_images(std::string_view path) {
    auto bytes = read_docx(path);
    if (!bytes) return std::move(bytes).error();
    return to_markdown_with_images_from_bytes(*bytes);
}

constexpr std::string_view kExtensions[] = {"docx", "docm", "dotx", "dotm"};
constinit const formats::Format kFormat{
    "docx", kExtensions, modes::kDocumentModes,
    formats::unnamed_bytes<&chunk_from_bytes, &to_markdown_from_bytes, &chunk_with_images_from_bytes,
                           &to_markdown_with_images_from_bytes>(),
    {&chunk, &to_markdown, &chunk_with_images, &to_markdown_with_images}};

}  // namespace brevora::docx
