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

Result<ChunkList> chunk_from_bytes(ByteView bytes, const modes::ModeParams& params);
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);

Result<std::string> to_markdown_from_bytes(ByteView bytes);
Result<std::string> to_markdown(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::docx
