// Presentation entry points (.pptx, .potx, .potm, .ppsx, .ppsm): chunking by mode from a path or
// from bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "chunk.h"
#include "result.h"

namespace brevora::pptx {

// InvalidArgument "Expected a PowerPoint OOXML file (.pptx, .potx, .potm, .ppsx, .ppsm), got: {}".
Result<bool> ensure_pptx(std::string_view path);

// The mode by its exact name ("default" is "structural"), its own parameters checked before the
// bytes are read; a reader failure is a Parse error with the reader's message.
Result<ChunkList> chunk_from_bytes(ByteView bytes, std::string_view mode, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);
// ensure_pptx, the whole file read (Io on failure), then chunk_from_bytes.
Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

}  // namespace brevora::pptx
