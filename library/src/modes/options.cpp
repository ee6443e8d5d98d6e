/*
 * Checks the numeric arguments of the chosen mode and reports the first rule broken, so that a
 * group size is at least 1.
 */
#include "modes/options.h"

namespace brevora::options {

Status validate_mode_args(std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    if (mode == "sentence") {
        if (sentences_per_chunk == 0)
            return ChunkError::invalid_argument("sentences_per_chunk must be greater than 0");
    } else if (mode == "page_aware") {
        if (paragraphs_per_page == 0)
            return ChunkError::invalid_argument("paragraphs_per_page must be greater than 0");
    } else if (mode == "sliding_window") {
        if (window_size == 0) return ChunkError::invalid_argument("window_size must be greater than 0");
        // Keeps window_size minus overlap at 1 or more: a window of 5 accepts overlap 4 and
        // refuses 5.
        if (overlap >= window_size) return ChunkError::invalid_argument("overlap must be less than window_size");
    }
    return ok_status();
}

}  // namespace brevora::options
