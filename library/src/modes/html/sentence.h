// The HTML "sentence" mode builder (also run on each chapter of an EPUB book).
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "base/result.h"

namespace brevora::html::sentence {

// A failure (sentences_per_chunk 0) is a Parse error "sentences_per_chunk must be > 0".
Result<RecordList> build_sentence_chunks(ByteView data, uint64_t sentences_per_chunk);

}  // namespace brevora::html::sentence
