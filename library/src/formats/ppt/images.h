// PowerPoint 97-2003 pictures: one entry per use of a JPEG or PNG picture on a slide, with the
// slide's number, and the chunks and Markdown of the calls with pictures.
//
// The picture store (the BStore in the record stream's drawing group) holds the pictures, inline
// or in the Pictures stream; a slide shows one through a shape whose property table names a store
// entry by its 1-based pib. Slides are numbered as the slide text numbers them: by the resolved
// slide list, else by the Slide containers in stream order. When an unresolved deck's slide list
// and its Slide containers disagree in number, which picture sits on which text slide is unknown,
// and the pictures get no slide. When no slide names a picture, every picture of the Pictures
// stream is returned, without a slide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "modes/office97/modes.h"
#include "codecs/odraw/pictures.h"
#include "base/result.h"

namespace brevora::ppt::images {

using PptImage = odraw::PlacedPicture;

// The picture uses with the streams their bytes are borrowed from.
struct PptImages {
    std::vector<PptImage> images;
    std::unique_ptr<std::string> stream, pictures;
};

// Parse errors: the compound file, the record stream or a Pictures stream that exists cannot be
// read.
Result<PptImages> extract_ppt_images_bytes(std::string_view bytes);

// Appends one pib list per Slide container of [start, end) (notes and masters skipped), in
// stream order.
void collect_slide_pibs_at(std::string_view stream, size_t start, size_t end, std::vector<std::vector<uint32_t>>& lists,
                           size_t depth);

// One picture chunk per picture use, then the builder's records numbered after them. Parse errors:
// the deck cannot be loaded.
Result<ChunksWithImages> chunk_with_images_impl_bytes(const modes::office97::Builder& builder, std::string_view bytes,
                                                      std::string_view source);

// The deck's Markdown with each slide's picture references after its text, pictures without a
// slide after the last slide; the pictures, the first of each name.
Result<MarkdownWithImages> to_markdown_with_images_bytes(std::string_view bytes);

}  // namespace brevora::ppt::images
