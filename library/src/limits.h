// Input-driven limits: caps on what a document can make the core read, nest or allocate.
// The core's include directory comes before the system's, so this file is also what a system
// header gets for <limits.h>: hand it the C header it asked for, every time (the C header may be
// included again under other feature macros), and define our constants once. Marked as a system
// header so that the extension directive passes the pedantic warnings.
#pragma GCC system_header
#include_next <limits.h>

#ifndef BREVORA_LIMITS_H
#define BREVORA_LIMITS_H

#include <cstddef>

namespace brevora::limits {

// HTML: nested tables are rendered as tables up to this depth; deeper ones become plain cell text.
inline constexpr size_t HTML_TABLE_NESTING_MAX = 8;
// HTML: a local picture file larger than this is skipped like an unreadable one.
inline constexpr size_t HTML_LOCAL_PICTURE_MAX_BYTES = size_t{64} << 20;

}  // namespace brevora::limits

#endif  // BREVORA_LIMITS_H
