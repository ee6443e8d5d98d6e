#include "formats/pptx/pptx.h"

#include <fmt/format.h>

#include "file_io.h"
#include "formats/pptx/common.h"
#include "formats/pptx/page_aware.h"
#include "formats/pptx/section.h"
#include "formats/pptx/semantic.h"
#include "formats/pptx/sentence.h"
#include "formats/pptx/sliding_window.h"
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
    Outcome<PptxRecords> records = [&]() -> Outcome<PptxRecords> {
        switch (*m) {
            case Mode::Structural: return structural::build_structural_chunks(bytes);
            case Mode::Section: return section::build_section_chunks(bytes);
            case Mode::Semantic: return semantic::build_semantic_chunks(bytes);
            case Mode::Sentence: return sentence::build_sentence_chunks(bytes, sentences_per_chunk);
            case Mode::PageAware: return page_aware::build_page_aware_chunks(bytes, paragraphs_per_page);
            case Mode::SlidingWindow:
                return sliding_window::build_sliding_window_chunks(bytes, window_size, overlap);
        }
        return Failure{"unknown mode"};
    }();
    if (!records) return ChunkError::parse(std::move(records).error().message);
    return to_chunks(std::move(records).value());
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
