// Input-driven limits of the readers, in one place. Each constant says what it bounds and why.
//
// This directory is on the include path, so <limits.h> and <climits> land here as well: every
// inclusion first hands on to the compiler's and C library's header (which may come back here
// once on its way down), hence no #pragma once. The system-header mark lets -Wpedantic accept the
// include_next; the constants below are plain enough not to need the warnings.
#pragma GCC system_header
#include_next <limits.h>

#ifndef BREVORA_LIMITS_H
#define BREVORA_LIMITS_H

#include <cstddef>

namespace brevora::limits {

// Markdown: a block longer than this many characters is re-split into blocks of the same kind,
// and prose is buffered up to this many bytes, so no prose or list text handed to the inline
// stripper is longer.
inline constexpr size_t MD_BLOCK_SPLIT_CHARS = 1200;
// Markdown lists: indentation kept in stripped list text, in columns (a tab counts 4).
inline constexpr size_t MD_LIST_INDENT_CAP = 24;
// RTF: group states kept on the extractor's stack. Real documents nest a few dozen groups deep;
// past this depth further groups are only counted, so a file of braces costs neither memory nor
// stack beyond this many compact states.
inline constexpr size_t RTF_MAX_GROUP_DEPTH = 4096;

}  // namespace brevora::limits

#endif  // BREVORA_LIMITS_H
