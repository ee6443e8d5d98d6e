// RTF entry points. Every one is built on load_bytes: the bytes must begin (after an optional UTF-8
// byte-order mark and ASCII white space) with "{\rtf"; the document becomes Markdown (title as a
// "# " heading, then the body) with metadata {"source_type": "rtf", "title", "author"} and no
// pictures. Chunking is the shared pipeline's, so the Markdown mode names and messages apply, and
// a document without text gives no chunks whatever the mode. Inside a document nothing fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::rtf {

// Parse "Not an RTF document: the file does not begin with '{\rtf'" for anything else.
Result<modes::pipeline::Loaded> load_bytes(ByteView data);

// InvalidArgument "Expected .rtf file path, got: {}" unless the path ends in ".rtf" (any case);
// Io when the file cannot be read; then load_bytes.
Result<modes::pipeline::Loaded> load(std::string_view path);

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

// The converter other readers use for RTF parts and bodies (imported Word parts, decompressed
// Outlook bodies): the Markdown text of load_bytes.
Result<std::string> to_markdown_from_bytes(ByteView data);

Result<std::string> to_markdown(std::string_view path);

// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::rtf
