// JSON, JSON Lines and NDJSON entry points. The file name chooses the form: ".jsonl" and ".ndjson"
// (any case) are read a record per line and never fail; ".json" is one document, whose syntax
// errors are Parse "Invalid JSON: {description}"; any other name is InvalidArgument "Expected
// .json, .jsonl or .ndjson file path, got: {name}". Records become Markdown (see extract.h) with
// their block starts, and the metadata {"source_type", "record_count", "top_level",
// "envelope_key"}. Chunking is the shared pipeline's, with each chunk's "record_range". A JSON
// input has no pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::json {

Result<modes::pipeline::Loaded> load_bytes(ByteView data, std::string_view file_name);

// The text of load_bytes.
Result<std::string> to_markdown_from_bytes(ByteView data, std::string_view file_name);

// Path forms: the file is read first (Io on failure), then its name is tested by load_bytes.
Result<std::string> to_markdown(std::string_view path);
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::json
