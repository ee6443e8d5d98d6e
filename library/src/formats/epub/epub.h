// EPUB entry points: path and byte forms of chunking, Markdown and the picture variants. Every
// spine document is chunked by itself with the HTML mode builders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"
#include "formats/format.h"

namespace brevora::epub {

// InvalidArgument "Expected .epub file path, got: {}" unless the path ends in ".epub" (any case).
Status ensure_epub(std::string_view path);

// Checks run in this order: path (path forms), mode name, mode parameters, file read (Io), book
// (Parse), then each spine document's builder (Parse "spine item {} ({}): {}").
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);

// Picture chunks first, in manifest order, then the text chunks; and (name, bytes) per picture.
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params);

Result<std::string> to_markdown(std::string_view path);
Result<std::string> to_markdown_from_bytes(ByteView data);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data);

// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::epub
