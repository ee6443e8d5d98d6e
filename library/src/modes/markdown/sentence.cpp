/*
 * Builds sentence-group records by passing the Markdown sentence rules to the shared builder.
 */
#include "modes/markdown/sentence.h"

#include "modes/sentence.h"

namespace brevora::md::sentence {

Result<SpannedRecordList> build_sentence_chunks(ByteView data, uint64_t sentences_per_chunk) {
    return modes::build_sentence_records(data, sentences_per_chunk, modes::kMdSentenceRules);
}

}  // namespace brevora::md::sentence
