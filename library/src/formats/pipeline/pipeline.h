// The document pipeline: readers that flatten a document to Markdown hand a Loaded here and get
// chunks (Markdown modes), document metadata stamped into every chunk, and picture chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunk.h"
#include "json.h"
#include "result.h"

namespace brevora::pipeline {

struct Loaded {
    std::string text;                                   // the document as Markdown
    ImageList images;                                   // in the reader's order; names may repeat
    std::optional<std::vector<uint64_t>> record_starts; // first block index of each source record
    Json document_metadata;                             // an object whose first key is "source_type"
};

Result<ChunkList> chunk(const Loaded& loaded, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

Result<ChunksWithImages> chunk_with_images(const Loaded& loaded, std::string_view mode, uint64_t window_size,
                                           uint64_t overlap, uint64_t sentences_per_chunk,
                                           uint64_t paragraphs_per_page);

// Keeps the first picture of each name, in order.
ImageList dedup_images(ImageList images);

// A picture chunk: content and "image_name" are the name, content type "image".
Chunk make_image_chunk(const NamedImage& image);

}  // namespace brevora::pipeline
