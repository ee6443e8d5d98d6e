// Input-driven limits of the core: caps that keep hostile input from exhausting memory or time.
// (Not "limits.h": the source root is an include directory, and that name would hide <limits.h>.)
// Each constant says what it bounds; readers add their own here.
#pragma once

#include <cstddef>

namespace brevora::limits {

// shared::split_block_on_lines repeats the header lines at the top of every piece. A huge header
// over many tiny lines would multiply the input many thousand times over, so once the header
// copies made for one text pass this many bytes per byte of the text, plus the allowance below,
// further pieces carry no header (and pack their lines without its cost).
inline constexpr size_t SPLIT_HEADER_REPEAT_PER_INPUT_BYTE = 8;
inline constexpr size_t SPLIT_HEADER_REPEAT_ALLOWANCE_BYTES = size_t{8} << 20;

}  // namespace brevora::limits
