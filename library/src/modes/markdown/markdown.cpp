#include "modes/markdown/markdown.h"

#include <fmt/format.h>

#include "modes/markdown/page_aware.h"
#include "modes/markdown/section.h"
#include "modes/markdown/semantic.h"
#include "modes/markdown/sentence.h"
#include "modes/markdown/sliding_window.h"
#include "modes/markdown/structural.h"
#include "modes/options.h"

namespace brevora::md {

Result<SpannedRecordList> build_records_from_bytes(ByteView data, std::string_view mode, uint64_t window_size,
                                                   uint64_t overlap, uint64_t sentences_per_chunk,
                                                   uint64_t paragraphs_per_page) {
    if (auto st = options::validate_mode_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        !st)
        return std::move(st).error();
    Result<SpannedRecordList> built = SpannedRecordList{};
    if (mode == "default" || mode == "structural") built = structural::build_chunks_from_md_bytes(data);
    else if (mode == "section") built = section::build_section_chunks(data);
    else if (mode == "semantic") built = semantic::build_semantic_chunks(data);
    else if (mode == "sentence") built = sentence::build_sentence_chunks(data, sentences_per_chunk);
    else if (mode == "page_aware") built = page_aware::build_page_aware_chunks(data, paragraphs_per_page);
    else if (mode == "sliding_window") built = sliding_window::build_sliding_window_chunks(data, window_size, overlap);
    else return ChunkError::invalid_argument(fmt::format("Unknown MD mode: {}", mode));
    // Builders fail only with a text; whatever its kind, it reaches the caller as Parse.
    if (!built) return ChunkError::parse(std::move(built).error().message);
    return built;
}

ChunkList records_to_chunks(RecordList records) { return brevora::records_to_chunks(std::move(records)); }

ChunkList records_to_chunks(SpannedRecordList records) {
    ChunkList out;
    out.reserve(records.size());
    for (auto& r : records)
        out.push_back(Chunk{std::move(r.record.content), std::string(record_kind_name(r.record.kind)),
                            std::move(r.record.metadata), std::move(r.record.document)});
    return out;
}

}  // namespace brevora::md
