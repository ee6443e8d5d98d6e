// PLACEHOLDER BUILDERS for the plain-text modes not built yet. Each reports "mode not yet
// available: {mode}" as a Parse error. A mode lands by adding its own <mode>.cpp and deleting its
// stub here; txt.cpp already dispatches every mode by name.
#include <string>
#include <string_view>

#include "formats/txt/page_aware.h"
#include "formats/txt/sentence.h"
#include "formats/txt/sliding_window.h"

namespace brevora::txt {

namespace {
ChunkError not_yet(std::string_view mode) { return ChunkError::parse("mode not yet available: " + std::string(mode)); }
}  // namespace

Result<RecordList> sentence::build_sentence_chunks(ByteView, uint64_t) { return not_yet("sentence"); }

Result<RecordList> page_aware::build_page_aware_chunks(ByteView, uint64_t) { return not_yet("page_aware"); }

Result<RecordList> sliding_window::build_sliding_window_chunks(ByteView, uint64_t, uint64_t) {
    return not_yet("sliding_window");
}

}  // namespace brevora::txt
