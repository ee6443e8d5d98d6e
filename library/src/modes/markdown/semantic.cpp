/*
 * Binds the shared semantic chunking templates to the Markdown family and adds block spans to
 * finished records.
 */
#include "modes/markdown/semantic.h"

#include "modes/semantic_families.h"

namespace brevora::md::semantic {

using Family = modes::semantic::MdFamily;

Result<SpannedRecordList> build_semantic_chunks(ByteView data) {
    return modes::semantic::build_semantic_chunks<Family>(data);
}

SpannedRecord finalize(SemanticAccum acc, uint64_t chunk_index, uint64_t total_input_blocks) {
    const Json document = modes::document_metadata(Family::source_type, total_input_blocks);
    // Copied out first, because acc is moved away in the next statement.
    const BlockSpan span = acc.span;
    return SpannedRecord{span, modes::semantic::finalize<Family>(std::move(acc), chunk_index, document)};
}

}  // namespace brevora::md::semantic
