// The sentence mode: the deck's titles and lines cut into sentences, every sentences_per_chunk
// consecutive sentences one chunk, across slide boundaries. Notes are not read.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "formats/pptx/path_check.h"
#include "formats/pptx/slide_model.h"

namespace brevora::pptx::sentence {

// "No slides found" for a deck without slide parts; sentences_per_chunk is at least 1.
Result<RecordList> build_sentence_chunks(ByteView bytes, uint64_t sentences_per_chunk);

}  // namespace brevora::pptx::sentence
