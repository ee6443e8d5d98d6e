#include "formats/pptx/pptx.h"

#include <fmt/format.h>

#include "file_io.h"
#include "formats/pptx/common.h"
#include "formats/pptx/structural.h"
#include "options.h"

namespace brevora::pptx {

namespace {

enum class Mode { Structural, Section, Semantic, Sentence, PageAware, SlidingWindow };

// The mode by its exact name with its own parameters checked; the other parameters are ignored.
Result<Mode> check_mode(std::string_view mode, uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                        uint64_t paragraphs_per_page) {
    auto valid = options::validate_mode_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    if (!valid) return std::move(valid).error();
    if (mode == "default" || mode == "structural") return Mode::Structural;
    if (mode == "section") return Mode::Section;
    if (mode == "semantic") return Mode::Semantic;
    if (mode == "sentence") return Mode::Sentence;
    if (mode == "page_aware") return Mode::PageAware;
    if (mode == "sliding_window") return Mode::SlidingWindow;
    return ChunkError::invalid_argument(fmt::format("Unknown PPTX mode: {}", mode));
}

template <typename T>
Result<T> parse_result(Outcome<T> r) {
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

}  // namespace

Result<bool> ensure_pptx(std::string_view path) {
    if (is_pptx_ooxml(path)) return true;
    return ChunkError::invalid_argument(
        fmt::format("Expected a PowerPoint OOXML file ({}), got: {}", PPTX_SUFFIXES, path));
}

Result<ChunkList> chunk_from_bytes(ByteView bytes, std::string_view mode, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    auto m = check_mode(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    if (!m) return std::move(m).error();
    switch (*m) {
        case Mode::Structural: {
            auto records = parse_result(structural::build_structural_chunks(bytes));
            if (!records) return std::move(records).error();
            return to_chunks(std::move(records).value());
        }
        default: return ChunkError::parse(fmt::format("PPTX mode '{}' is not built yet", mode));
    }
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    auto ok = ensure_pptx(path);
    if (!ok) return std::move(ok).error();
    auto bytes = read_whole_file(path);
    if (!bytes) return std::move(bytes).error();
    return chunk_from_bytes(*bytes, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

}  // namespace brevora::pptx
