// The last pass of the plain-text and HTML structural modes: short prose folds into its neighbour.
#pragma once

#include <string>

#include "base/chunk.h"

namespace brevora::text::prose {

// A prose record of at most this many bytes folds into the prose record before it ...
inline constexpr size_t FOLD_MAX_BYTES = 349;
// ... when the two contents together stay within this many bytes.
inline constexpr size_t FOLD_MAX_TOTAL_BYTES = 1549;

// Folds each short prose record into the prose record just before it in the final list, joined by
// "\n" and trimmed; the kind becomes the prose class of the new length.
RecordList fold_short_prose(RecordList records);

// One step of fold_short_prose: folds `record` into the last of `out`, or appends it. Only the
// last record of `out` can still change.
void fold_into(RecordList& out, ChunkRecordInput&& record);

// Trims Unicode white space from both ends without reallocating.
void trim_in_place(std::string& s);

}  // namespace brevora::text::prose
