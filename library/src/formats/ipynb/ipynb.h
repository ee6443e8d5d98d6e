// Notebook entry points. A notebook becomes Markdown (see extract.h) with its pictures and the
// document metadata {"source_type": "ipynb", "language", "kernel", "nbformat", "cell_count",
// "code_cell_count", "markdown_cell_count"}; chunking is the shared pipeline's. Path forms accept
// a name ending in ".ipynb" (any case) and refuse others before reading anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::ipynb {

Result<modes::pipeline::Loaded> load_bytes(ByteView data);
Result<modes::pipeline::Loaded> load(std::string_view path);

Result<std::string> to_markdown_from_bytes(ByteView data);
Result<std::string> to_markdown(std::string_view path);

// The text and the first picture of each name.
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

// Measured: under about 2 MiB a notebook's text, blocks and chunks stay in a core's cache, and one
// whole pass costs less than handing batches on; above it, batches keep the working set small and
// the whole call gets cheaper too.
inline constexpr uint64_t PRODUCE_MIN_BYTES = 2 << 20;

// chunk()'s chunks handed to `sink` a batch at a time as they are made (see modes::pipeline::produce); a
// notebook of under PRODUCE_MIN_BYTES in one batch.
Status produce_from_bytes(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink);
Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink);

// One picture chunk per picture, repeated names included, then the text chunks; and every picture
// in order, repeated names included (callers that save by name see each use).
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);

// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::ipynb
