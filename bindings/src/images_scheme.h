// Picture chunkers whose Python signature carries two integers the format does not use
// (rows_per_chunk, max_chunk_chars): they are converted and checked like the others, then dropped,
// so that the published signature stays the same for every format that offers it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "binding.h"
#include "chunk.h"
#include "result.h"

namespace brevora::py {

using PathImagesChunker = Result<ChunksWithImages> (*)(std::string_view path, std::string_view mode,
                                                       uint64_t window_size, uint64_t overlap,
                                                       uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

// {name}(file_path, mode, rows_per_chunk, window_size, overlap, sentences_per_chunk,
//        paragraphs_per_page, max_chunk_chars) -> (list of chunk dicts, list of (str, bytes))
FunctionDef wide_images_function(std::string name, PathImagesChunker chunk);

}  // namespace brevora::py
