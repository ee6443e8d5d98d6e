/*
 * Builds overlapping window records by passing size, overlap and the Markdown window rules to the
 * shared builder.
 */
#include "modes/markdown/sliding_window.h"

#include "modes/sliding_window.h"

namespace brevora::md::sliding_window {

Result<SpannedRecordList> build_sliding_window_chunks(ByteView data, uint64_t window_size, uint64_t overlap) {
    return modes::build_window_records(data, window_size, overlap, modes::kMdWindowRules);
}

}  // namespace brevora::md::sliding_window
