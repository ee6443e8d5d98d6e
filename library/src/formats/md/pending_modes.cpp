// PLACEHOLDER BUILDERS. The "section" and "semantic" Markdown modes are not built yet. Each
// builder below reports "mode not yet available: {mode}", which the mode dispatch (md.cpp)
// returns as a Parse error. A mode lands by adding its own
// <mode>.cpp that defines the builder declared in <mode>.h and deleting its stub here; the
// dispatch already calls every builder by name and needs no change.
#include "formats/md/section.h"
#include "formats/md/semantic.h"

#include <string_view>

namespace brevora::md {

namespace {
ChunkError not_yet(std::string_view mode) {
    return ChunkError::parse("mode not yet available: " + std::string(mode));
}
}  // namespace

Result<SpannedRecordList> section::build_section_chunks(ByteView) { return not_yet("section"); }

Result<SpannedRecordList> semantic::build_semantic_chunks(ByteView) { return not_yet("semantic"); }

}  // namespace brevora::md
