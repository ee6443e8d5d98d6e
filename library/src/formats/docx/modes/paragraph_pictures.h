// The entries the Word modes share, and their picture variants: the block modes (section,
// semantic) name the pictures of their lowered picture blocks; the paragraph-event modes (sentence,
// sliding window, page-aware) split the picture-aware lowering into paragraph events and picture
// references.
// Either way the "image" chunks come first, then the mode's chunks, with the distinct pictures.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "formats/docx/block_api.h"
#include "formats/docx/block_model.h"
#include "base/result.h"
#include "formats/docx/images_rels.h"
#include "formats/docx/modes/records.h"

namespace brevora::docx {

// A block mode without pictures: reads and lowers the blocks, and builds the mode's chunks.
template <class Unit>
Result<ChunkList> chunk_block_mode(ByteView bytes, OutputBudget& output, const BlockMode<Unit>& mode) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto blocks = parse_docx_blocks(bytes, budget, &output);
    if (!blocks) return std::move(blocks).error();
    ChunkList out;
    append_mode_chunks(out, mode.build(mode.lower(std::move(blocks).value())), mode.content_type);
    return out;
}

// Opens the package for pictures ("Not a valid DOCX ZIP: {}"), reads and lowers the blocks, and
// makes one picture chunk per lowered unit that the mode counts as a picture and whose
// `image_rel_id` resolves; its "alt_text" is the description of a picture-only "[Image: {}]" text,
// else "".
template <class Unit>
Result<ChunksWithImages> chunk_block_mode_with_images(ByteView bytes, OutputBudget& output, const BlockMode<Unit>& mode) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto pictures = PicturePackage::open(bytes, budget);
    if (!pictures) return std::move(pictures).error();
    auto blocks = parse_docx_blocks(bytes, budget, &output);
    if (!blocks) return std::move(blocks).error();
    std::vector<Unit> lowered = mode.lower(std::move(blocks).value());
    std::vector<PictureRef> refs;
    for (const Unit& unit : lowered)
        if (mode.is_picture(unit)) refs.push_back({unit.image_rel_id, alt_from_marker_text(unit.text)});
    ChunkList out;
    append_picture_chunks(out, collect_image_chunks_from_items(std::move(refs), *pictures));
    append_mode_chunks(out, mode.build(std::move(lowered)), mode.content_type);
    return ChunksWithImages{std::move(out), pictures->take_images()};
}

// Opens the package for pictures ("Not a valid DOCX ZIP: {}"), reads the picture-aware lowering
// (failing as parse_docx_blocks does), builds the mode's records from the paragraph events and
// returns the "image" chunks of every resolvable reference first, then the mode's chunks of
// `content_type`, and the distinct pictures (a build failure fails the call). A picture item's break moves to the event before it
// when that event has none, so a page still ends where a picture-only paragraph broke it.
Result<ChunksWithImages> chunk_paragraph_mode_with_images(
    ByteView bytes, OutputBudget& output, std::string_view content_type,
    const std::function<Result<RecordList>(std::vector<ParagraphEvent>)>& build);

}  // namespace brevora::docx
