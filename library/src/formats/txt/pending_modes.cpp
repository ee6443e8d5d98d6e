// PLACEHOLDER BUILDERS for the plain-text modes not built yet. Each reports "mode not yet
// available: {mode}" as a Parse error. A mode lands by adding its own <mode>.cpp and deleting its
// stub here; txt.cpp already dispatches every mode by name.
#include <string>
#include <string_view>

#include "formats/txt/section.h"
#include "formats/txt/semantic.h"

namespace brevora::txt {

namespace {
ChunkError not_yet(std::string_view mode) { return ChunkError::parse("mode not yet available: " + std::string(mode)); }
}  // namespace

Result<RecordList> section::build_section_chunks(ByteView) { return not_yet("section"); }

Result<RecordList> semantic::build_semantic_chunks(ByteView) { return not_yet("semantic"); }

}  // namespace brevora::txt
