/*
 * Checks the mode arguments, runs the chosen Markdown builder and turns its records into chunks by
 * moving their contents out.
 */
#include "modes/markdown/markdown.h"

#include "modes/arg_rules.h"
#include "modes/dialects.h"

namespace brevora::modes::markdown {

using text::markdown::SpannedRecord;
using text::markdown::SpannedRecordList;

Result<SpannedRecordList> build_records_from_bytes(ByteView data, const modes::ModeParams& params) {
    // Refused arguments return with their own error kind; only builder failures are rewrapped
    // below.
    if (auto st = modes::check_document(params, modes::Refusal::Md); !st) return std::move(st).error();
    Result<SpannedRecordList> built = modes::md_records(data, params);
    // Builders fail only with a text; whatever its kind, it reaches the caller as Parse.
    if (!built) return ChunkError::parse(std::move(built).error().message);
    return built;
}

// The qualifier selects the function in the outer namespace, not this overload itself.
ChunkList records_to_chunks(RecordList records) { return brevora::records_to_chunks(std::move(records)); }

ChunkList records_to_chunks(SpannedRecordList records) {
    return chunks_of(records, [](SpannedRecord& r) {
        return Chunk{std::move(r.record.content), std::string(record_kind_name(r.record.kind)),
                     std::move(r.record.metadata), std::move(r.record.document)};
    });
}

}  // namespace brevora::modes::markdown
