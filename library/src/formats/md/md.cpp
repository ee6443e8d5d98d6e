#include "formats/md/md.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "text/blocks/markdown/block_parser.h"
#include "modes/markdown/page_aware.h"
#include "modes/markdown/section.h"
#include "modes/markdown/semantic.h"
#include "modes/markdown/sentence.h"
#include "modes/markdown/sliding_window.h"
#include "modes/markdown/structural.h"
#include "modes/markdown/structural_stream.h"
#include "modes/options.h"

namespace brevora::md {

namespace {

constexpr std::string_view kModes[] = {"default",  "structural", "section",       "semantic",
                                       "sentence", "page_aware", "sliding_window"};

}  // namespace

Status ensure_md(std::string_view path) {
    if (path.size() > 2 && ends_with_ci(path, ".md")) return ok_status();
    return ChunkError::invalid_argument(fmt::format("Expected .md file path, got: {}", path));
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    if (auto st = ensure_md(path); !st) return std::move(st).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return chunk_from_bytes(*data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view mode, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    bool known = false;
    for (auto m : kModes) known = known || m == mode;
    if (!known)
        return ChunkError::invalid_argument(fmt::format(
            "mode must be one of [\"default\", \"structural\", \"section\", \"semantic\", \"sentence\", "
            "\"page_aware\", \"sliding_window\"] for MD, got: '{}'",
            mode));
    auto records = build_records_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Status produce_from_bytes(ByteView data, std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page, const ChunkBatchSink& sink) {
    if (mode != "default" && mode != "structural")
        return send_whole(chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page),
                          sink);
    // The checks chunk_from_bytes makes for this mode, then the records as they become final.
    if (auto st = options::validate_mode_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        !st)
        return std::move(st).error();
    structural::produce_records(data, structural::kRecordSliceBytes, [&sink](SpannedRecordList&& batch) {
        return sink(records_to_chunks(std::move(batch)));
    });
    return ok_status();
}

Status produce(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
               uint64_t sentences_per_chunk, uint64_t paragraphs_per_page, const ChunkBatchSink& sink) {
    if (auto st = ensure_md(path); !st) return st;
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return produce_from_bytes(*data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page, sink);
}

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

Result<std::string> to_markdown(std::string_view path) {
    if (auto st = ensure_md(path); !st) return std::move(st).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return common::decode_body(*data);
}

Result<ChunkList> stream(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                         uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    return chunk(path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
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
