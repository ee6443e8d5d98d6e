// Plain-text entry points: path test, file read, mode choice and Markdown conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/result.h"
#include "formats/format.h"

namespace brevora::txt {

// InvalidArgument "Expected .txt file path, got: {}" unless the path ends in ".txt" (any case).
Status ensure_txt(std::string_view path);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);

// chunk_from_bytes with the chunks handed to `sink` in order as they are made: the default mode a
// few hundred at a time while the text is read, the other modes all at once at the end. A refused
// mode or argument is returned before any chunk is handed on; the sink gets no empty batch.
Status produce_from_bytes(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink);

// chunk() the same way: the path test and the whole-file read come first.
Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink);

Result<std::string> to_markdown(std::string_view path);
std::string to_markdown_from_bytes(ByteView data);

// All chunks are computed before the first is handed out; the binding wraps them in an iterator.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::txt
