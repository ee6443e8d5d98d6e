// OpenDocument text (.odt) and presentation (.odp) entry points. Every one is built on load_bytes:
// the file name picks the kind, the package is opened, content.xml becomes Markdown and the
// shared pipeline chunks it. Presentation chunks are stamped with "slide_number" and
// "slide_title"; the picture variants go straight to the pipeline and carry no slide keys.
// A path form reads the file first, then tests its name (a missing file reports the read error).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::odf {

// InvalidArgument "Expected .odt or .odp file path, got: {}" unless the name ends in ".odt" or
// ".odp" (any case); Parse with the container's or the walk's message.
Result<pipeline::Loaded> load_bytes(ByteView data, std::string_view file_name);

Result<std::string> to_markdown_from_bytes(ByteView data, std::string_view file_name);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data, std::string_view file_name);
Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view file_name, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view file_name,
                                                      const modes::ModeParams& params);

Result<std::string> to_markdown(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);
Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);
// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The pipeline's chunks; for a presentation each chunk from its slide's heading on gets
// "slide_number" and "slide_title" (the slide's first non-blank line, or null).
Result<ChunkList> chunk_odp(const pipeline::Loaded& loaded, const modes::ModeParams& params);

// N for "Slide N" (one optional "+", white space around N allowed), else nothing.
std::optional<uint64_t> slide_number_of(std::string_view text);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::odf
