// Word package entry points (.docx, .docm, .dotx, .dotm): chunking by mode, plain and with
// pictures, from a path or bytes, and Markdown rendering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"
#include "formats/format.h"

namespace brevora::docx {

// InvalidArgument "Expected a Word OOXML file (.docx, .docm, .dotx, .dotm), got: {}".
Result<bool> ensure_docx(std::string_view path);

Result<ChunkList> chunk_from_bytes(ByteView bytes, std::string_view mode, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);
Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, std::string_view mode, uint64_t window_size,
                                                      uint64_t overlap, uint64_t sentences_per_chunk,
                                                      uint64_t paragraphs_per_page);
Result<ChunksWithImages> chunk_with_images(std::string_view path, std::string_view mode, uint64_t window_size,
                                           uint64_t overlap, uint64_t sentences_per_chunk,
                                           uint64_t paragraphs_per_page);

Result<std::string> to_markdown_from_bytes(ByteView bytes);
Result<std::string> to_markdown(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);

// The format's entry in the format table.
extern const formats::Format kFormat;

}  // namespace brevora::docx
