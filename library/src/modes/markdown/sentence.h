// The Markdown "sentence" mode: groups of a fixed number of sentences.
#pragma once

#include <cstdint>

#include "base/chunk.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/result.h"

namespace brevora::md::sentence {

// A failure is a Parse error carrying the builder's text.
Result<SpannedRecordList> build_sentence_chunks(ByteView data, uint64_t sentences_per_chunk);

}  // namespace brevora::md::sentence
