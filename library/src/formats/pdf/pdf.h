// PDF entry points: a PDF (from a path or from bytes) loaded into Markdown and chunked by the
// shared pipeline. Mode "default" ranks heading sizes page by page; every other mode, and the
// Markdown functions, rank them over the whole document. A document without text is explained
// (password, pictures that cannot be decoded, or a scan) as a Parse error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/file_io.h"
#include "formats/format.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::pdf {

// InvalidArgument "Expected .pdf file path, got: {}" unless the path ends in ".pdf" (any case);
// Parse "Failed to read PDF: {}" when the file cannot be read.
Result<std::string> read(std::string_view path);

// `file`, when given, is the mapped file `bytes` are the view of.
Result<modes::pipeline::Loaded> load(ByteView bytes, bool want_images, bool per_page, const FileBytes* file = nullptr);

modes::pipeline::Loaded pdf_loaded(std::string text, ImageList images, uint64_t total_pages);

ChunkError diagnose(uint64_t total_pages, bool encrypted, const std::vector<std::string>& warnings);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
Result<ChunkList> chunk_from_bytes(ByteView bytes, const modes::ModeParams& params);
Result<std::string> to_markdown(std::string_view path);
Result<std::string> to_markdown_from_bytes(ByteView bytes);

// With pictures: the embedded pictures, or for a document that yields neither text nor a decoded
// picture, one rendered PNG per page ("Failed to render PDF pages: {}" when the renderer fails).
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView bytes, const modes::ModeParams& params);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView bytes);

// Reads the file in the calling thread (its failures are returned here), then streams it as
// streaming::stream_from_bytes does; the stream owns the bytes.
Result<std::unique_ptr<ChunkSource>> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::pdf
