/*
 * Groups sentences through the shared engine under the plain-text rules; a failure is returned as
 * it is, a success loses its block spans.
 */
#include "modes/txt/sentence.h"

#include "modes/sentence.h"

namespace brevora::txt::sentence {

Result<RecordList> build_sentence_chunks(ByteView data, uint64_t sentences_per_chunk) {
    auto records = modes::build_sentence_records(data, sentences_per_chunk, modes::kTxtSentenceRules);
    if (!records) return std::move(records).error();
    return modes::drop_spans(std::move(records).value());
}

}  // namespace brevora::txt::sentence
