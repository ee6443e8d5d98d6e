/*
 * Binds the presentation readers to the format table through FORMAT, which carries the callbacks
 * for the path check, chunking and Markdown, with and without pictures. chunk_from_bytes picks the
 * mode's builder and turns its records into chunks. chunk_with_images_from_bytes puts the picture
 * chunks first and calls chunk_from_bytes for the rest, so the text chunks are the same either
 * way.
 */
#include "formats/pptx/pptx.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/modes/page_aware.h"
#include "formats/pptx/modes/section.h"
#include "formats/pptx/modes/semantic.h"
#include "formats/pptx/modes/sentence.h"
#include "formats/pptx/slide_images.h"
#include "formats/pptx/modes/sliding_window.h"
#include "formats/pptx/modes/structural.h"
#include "formats/pptx/to_markdown.h"
#include "modes/mode.h"

namespace brevora::pptx {

namespace {

using modes::Mode;

Result<bool> ensure_pptx(std::string_view path) {
    return formats::expect_kind(is_pptx_ooxml(path), "PowerPoint OOXML", FORMAT, path);
}

Result<ChunkList> chunk_from_bytes(ByteView bytes, const modes::ModeParams& params) {
    // Calling the lambda at once gives every mode one result type, so a builder's failure and the
    // unknown mode both become a Parse error at the single check below.
    Result<RecordList> records = [&]() -> Result<RecordList> {
        switch (params.with_default(Mode::Structural).mode) {
            case Mode::Structural: return structural::build_structural_chunks(bytes);
            case Mode::Section: return section::build_section_chunks(bytes);
            case Mode::Semantic: return semantic::build_semantic_chunks(bytes);
            case Mode::Sentence: return sentence::build_sentence_chunks(bytes, params.sentences_per_chunk);
            case Mode::PageAware: return page_aware::build_page_aware_chunks(bytes, params.paragraphs_per_page);
            case Mode::SlidingWindow:
                return sliding_window::build_sliding_window_chunks(bytes, params.window_size, params.overlap);
            default: return ChunkError{"unknown mode"};
        }
    }();
    if (!records) return ChunkError::parse(std::move(records).error().message);
    return records_to_chunks(std::move(records).value());
}

// What opening the package reports: the picture chunkers open it before the mode is looked at.
Status package_opens(ByteView bytes, std::string_view) {
    auto pkg = open_pptx(bytes);
    if (!pkg) return ChunkError::parse(std::move(pkg).error().message);
    return ok_status();
}

// The package opened here serves the pictures only; the text builders work from the same bytes
// again. When the text fails, that error is returned and the pictures already collected are
// dropped.
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, const modes::ModeParams& params) {
    auto pkg = open_pptx(bytes);
    if (!pkg) return ChunkError::parse(std::move(pkg).error().message);
    const SlideList slides = collect_slide_names(pkg->archive);
    // The store keeps a reference to the package, so pkg must outlive the lookups made through it.
    PictureStore pictures(*pkg);
    ChunkList chunks = picture_chunks(collect_all_slide_images(*pkg, slides, pictures), slides.size());
    auto text = chunk_from_bytes(bytes, params);
    if (!text) return std::move(text).error();
    chunks.reserve(chunks.size() + text->size());
    for (Chunk& c : *text) chunks.push_back(std::move(c));
    return ChunksWithImages{std::move(chunks), pictures.take()};
}

}  // namespace

// The description in FORMAT spells out the same extensions, so the two must change together.
constexpr std::string_view EXTENSIONS[] = {"pptx", "potx", "potm", "ppsx", "ppsm"};
constexpr formats::Alias ALIASES[] = {
    {"_structural", modes::Mode::Structural, false},
    {"_with_images", modes::Mode::Structural, true},
};
// constinit has FORMAT initialized at compile time, so is_pptx_ooxml and other users can reach it
// from any file without depending on the order of static initialization.
constinit const formats::Format FORMAT =
    formats::checked_package<&ensure_pptx, &chunk_from_bytes, &formats::parsed<&markdown::to_markdown>,
                             &chunk_with_images_from_bytes, &formats::parsed<&markdown::to_markdown_with_images>>(
        "pptx", EXTENSIONS,
        {.family = formats::Family::Paragraph, .dict_streams = formats::DictStreams::One, .aliases = ALIASES,
         .description = "a PowerPoint deck (.pptx, .potx, .potm, .ppsx, .ppsm)"},
        {.refusal = modes::Refusal::Pptx,
         .bytes_pictures = {formats::CheckAt::Loaded, formats::CheckAt::Loaded},
         .path_pictures = {formats::CheckAt::Loaded, formats::CheckAt::Loaded},
         .load = &package_opens});

}  // namespace brevora::pptx
