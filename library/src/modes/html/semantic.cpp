/*
 * Binds the shared semantic engine to HtmlFamily, adapting argument order and metadata.
 */
#include "modes/html/semantic.h"

#include "modes/semantic_families.h"

namespace brevora::html::semantic {

using Family = modes::semantic::HtmlFamily;

Result<RecordList> build_semantic_chunks(ByteView data) { return modes::semantic::build_semantic_chunks<Family>(data); }

// The document metadata is built anew on each call from the source type and block count.
ChunkRecordInput finalize(SemAccum acc, uint64_t chunk_index, uint64_t total_input_blocks) {
    const Json document = modes::document_metadata(Family::source_type, total_input_blocks);
    return modes::semantic::finalize<Family>(std::move(acc), chunk_index, document);
}

// The engine takes a span with each record; an empty one serves, as RecordList keeps none.
void emit_chunk(ChunkRecordInput record, RecordList& records, uint64_t& chunk_index) {
    modes::semantic::emit_chunk<Family>(records, std::move(record), md::BlockSpan{}, chunk_index);
}

}  // namespace brevora::html::semantic
