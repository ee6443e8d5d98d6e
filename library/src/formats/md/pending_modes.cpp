// PLACEHOLDER BUILDERS. The "sentence", "page_aware" and "sliding_window"
// Markdown modes are not built yet. Each builder below reports "mode not yet available: {mode}",
// which the mode dispatch (md.cpp) returns as a Parse error. A mode lands by adding its own
// <mode>.cpp that defines the builder declared in <mode>.h and deleting its stub here; the
// dispatch already calls every builder by name and needs no change.
#include "formats/md/page_aware.h"
#include "formats/md/sentence.h"
#include "formats/md/sliding_window.h"

#include <string_view>

namespace brevora::md {

namespace {
ChunkError not_yet(std::string_view mode) {
    return ChunkError::parse("mode not yet available: " + std::string(mode));
}
}  // namespace

Result<SpannedRecordList> sentence::build_sentence_chunks(ByteView, uint64_t) { return not_yet("sentence"); }

Result<SpannedRecordList> page_aware::build_page_aware_chunks(ByteView, uint64_t) { return not_yet("page_aware"); }

Result<SpannedRecordList> sliding_window::build_sliding_window_chunks(ByteView, uint64_t, uint64_t) {
    return not_yet("sliding_window");
}

}  // namespace brevora::md
