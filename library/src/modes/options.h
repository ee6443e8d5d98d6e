// Validation of the mode arguments every document chunker takes.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace brevora::options {

// Only the chosen mode's own arguments are examined; an unknown mode passes (the format refuses it).
Status validate_mode_args(std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);

}  // namespace brevora::options
