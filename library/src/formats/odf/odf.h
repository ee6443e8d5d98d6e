// OpenDocument text (.odt) and presentation (.odp), through the format's entry in the format table.
// Every entry point is built on load_bytes: the file name picks the kind, the package is opened,
// content.xml becomes Markdown and the shared pipeline chunks it. Presentation chunks are stamped
// with "slide_number" and "slide_title"; the picture variants go straight to the pipeline and carry
// no slide keys. A path form tests its name before it reads the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "formats/format.h"
#include "modes/pipeline/pipeline.h"
#include "base/result.h"

namespace brevora::odf {

// InvalidArgument "Expected .odt or .odp file path, got: {}" unless the name ends in ".odt" or
// ".odp" (any case); Parse with the container's or the walk's message. content.xml and the blocks
// of its walk draw on the call's output budget; load_bytes makes the call's context itself.
Result<modes::pipeline::Loaded> load_in_call(ByteView data, std::string_view file_name, CallContext& call);
Result<modes::pipeline::Loaded> load_bytes(ByteView data, std::string_view file_name);

// The pipeline's chunks; for a presentation each chunk from its slide's heading on gets
// "slide_number" and "slide_title" (the slide's first non-blank line, or null).
Result<ChunkList> chunk_odp(const modes::pipeline::Loaded& loaded, const modes::ModeParams& params);

// N for "Slide N" (one optional "+", white space around N allowed), else nothing.
std::optional<uint64_t> slide_number_of(std::string_view text);

// Whether a package's manifest (META-INF/manifest.xml) marks content.xml encrypted: a
// password-protected document. The spreadsheet reader asks the same, so every kind refuses alike.
bool manifest_encrypts_content(std::string_view manifest_xml);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::odf
