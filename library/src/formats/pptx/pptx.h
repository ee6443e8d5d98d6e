// Presentation entry points (.pptx, .potx, .potm, .ppsx, .ppsm): chunking by mode, with or without
// the slides' pictures, and Markdown with or without pictures, each from a path or from bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"
#include "formats/format.h"

namespace brevora::pptx {

// InvalidArgument "Expected a PowerPoint OOXML file (.pptx, .potx, .potm, .ppsx, .ppsm), got: {}".
Result<bool> ensure_pptx(std::string_view path);

// The mode by its exact name ("default" is "structural"), its own parameters checked before the
// bytes are read; a reader failure is a Parse error with the reader's message.
Result<ChunkList> chunk_from_bytes(ByteView bytes, const modes::ModeParams& params);
// ensure_pptx, the whole file read (Io on failure), then chunk_from_bytes.
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

// The package opened ("PPTX is not a valid zip: {}" before any mode check) and its pictures
// collected, then chunk_from_bytes: one "image" chunk per picture occurrence, then the text chunks.
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);

// markdown::to_markdown(_with_images), a failure text becoming a Parse error.
Result<std::string> to_markdown_from_bytes(ByteView bytes);
Result<std::string> to_markdown(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::pptx
