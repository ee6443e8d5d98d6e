// Markdown entry points: chunking a .md file or Markdown bytes in a named mode, conversion to
// Markdown, the stream form, and the mode dispatch that every pipeline format goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "formats/format.h"
#include "modes/markdown/markdown.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/result.h"

namespace brevora::md {

// InvalidArgument "Expected .md file path, got: {}" unless the path ends in ".md" (any case).
Status ensure_md(std::string_view path);

// Path test, whole-file read (Io on failure), then chunk_from_bytes.
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

// Refuses a mode outside the seven names with the full list in the message, then
// build_records_from_bytes; spans are dropped.
Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);

// chunk_from_bytes with the chunks handed to `sink` in order as they are made: the default mode a
// few hundred at a time while the text is read, the other modes all at once at the end. A refused
// mode or argument is returned before any chunk is handed on; the sink gets no empty batch.
Status produce_from_bytes(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink);

// chunk() the same way: the path test and the whole-file read come first.
Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink);

// The file's Markdown as written: decoded, LF line breaks, front matter dropped.
Result<std::string> to_markdown(std::string_view path);

// All chunks are computed before the first is handed out; the binding wraps them in an iterator.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::md
