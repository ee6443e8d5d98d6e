// Outlook message entry points: the message read from its compound file, rendered as Markdown
// with its document metadata and pictures, and chunked by the shared pipeline. Path forms accept
// ".msg" in any case (else InvalidArgument "Expected .msg file path, got: {}", before reading);
// every failure of the reader, a failed file read included, is Parse with the reader's text.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "formats/msg/extract.h"
#include "pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::msg {

// Text, pictures in attachment order (not deduplicated) and the metadata object.
pipeline::Loaded loaded_from_doc(extract::MsgDocument doc);
Json document_metadata(const extract::MsgDocument& doc);

Result<pipeline::Loaded> load(std::string_view path);
Result<pipeline::Loaded> load_bytes(ByteView data);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);
// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// Picture chunks first, then text chunks; pictures: the first of each name.
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params);

Result<std::string> to_markdown(std::string_view path);
Result<std::string> to_markdown_from_bytes(ByteView data);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::msg
