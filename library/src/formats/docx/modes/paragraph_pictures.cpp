/*
 * Splits one picture-aware reading of a package into paragraph events, which the given builder
 * turns into records, and picture references, which become "image" chunks. Opening the package for
 * pictures and parsing it draw on the same decompression budget.
 */
#include "formats/docx/modes/paragraph_pictures.h"

#include "formats/docx/block_api.h"
#include "formats/docx/images_rels.h"

namespace brevora::docx {

Result<ChunksWithImages> chunk_paragraph_mode_with_images(
    ByteView bytes, OutputBudget& output, std::string_view content_type,
    const std::function<Result<RecordList>(std::vector<ParagraphEvent>)>& build) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto pictures = PicturePackage::open(bytes, budget);
    if (!pictures) return std::move(pictures).error();
    auto items = parse_docx_paragraph_events_with_images(bytes, budget, &output);
    if (!items) return std::move(items).error();
    std::vector<ParagraphEvent> events;
    std::vector<PictureRef> refs;
    for (ParaOrImage& item : *items) {
        if (ParagraphEvent* e = std::get_if<ParagraphEvent>(&item)) {
            events.push_back(std::move(*e));
            continue;
        }
        ImageItem& image = std::get<ImageItem>(item);
        // A break before the first event has no page to end and is dropped; an event's own break
        // is never replaced.
        if (image.break_kind && !events.empty() && !events.back().break_kind) events.back().break_kind = image.break_kind;
        refs.push_back({std::move(image.rel_id), std::move(image.alt)});
    }
    auto records = build(std::move(events));
    if (!records) return std::move(records).error();
    ChunkList out;
    append_picture_chunks(out, collect_image_chunks_from_items(std::move(refs), *pictures));
    append_mode_chunks(out, std::move(records).value(), content_type);
    // Resolving the references is what collects the pictures, so they are taken out only after the
    // picture chunks are made.
    return ChunksWithImages{std::move(out), pictures->take_images()};
}

}  // namespace brevora::docx
