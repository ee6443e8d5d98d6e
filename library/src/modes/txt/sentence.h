// The plain-text "sentence" mode builder.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::txt::sentence {

Result<RecordList> build_sentence_chunks(ByteView data, uint64_t sentences_per_chunk);

}  // namespace brevora::txt::sentence
