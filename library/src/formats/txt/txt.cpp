#include "formats/txt/txt.h"

#include "base/file_io.h"
#include "modes/txt/page_aware.h"
#include "modes/txt/section.h"
#include "modes/txt/semantic.h"
#include "modes/txt/sentence.h"
#include "modes/txt/sliding_window.h"
#include "modes/txt/structural.h"
#include "modes/options.h"
#include "platform/encoding/text_encoding.h"

#include <fmt/format.h>

namespace brevora::txt {

Status ensure_txt(std::string_view path) {
    if (ends_with_ci(path, ".txt")) return ok_status();
    return ChunkError::invalid_argument(fmt::format("Expected .txt file path, got: {}", path));
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    if (auto st = ensure_txt(path); !st) return std::move(st).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return chunk_from_bytes(*data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view mode_in, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    std::string_view mode = mode_in == "default" ? std::string_view("structural") : mode_in;
    if (auto st = options::validate_mode_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        !st)
        return std::move(st).error();
    Result<RecordList> records = ChunkError::invalid_argument(fmt::format("Unknown TXT mode: {}", mode_in));
    if (mode == "structural") records = structural::build_chunks_from_txt_bytes(data);
    else if (mode == "section") records = section::build_section_chunks(data);
    else if (mode == "semantic") records = semantic::build_semantic_chunks(data);
    else if (mode == "sentence") records = sentence::build_sentence_chunks(data, sentences_per_chunk);
    else if (mode == "page_aware") records = page_aware::build_page_aware_chunks(data, paragraphs_per_page);
    else if (mode == "sliding_window")
        records = sliding_window::build_sliding_window_chunks(data, window_size, overlap);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Status produce_from_bytes(ByteView data, std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page, const ChunkBatchSink& sink) {
    if (mode != "default" && mode != "structural")
        return send_whole(chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page),
                          sink);
    // The check chunk_from_bytes makes for this mode, then the records as they become final.
    if (auto st = options::validate_mode_args("structural", window_size, overlap, sentences_per_chunk,
                                              paragraphs_per_page);
        !st)
        return std::move(st).error();
    structural::produce_records(data, structural::kRecordSliceBytes, [&sink](RecordList&& batch) {
        return sink(records_to_chunks(std::move(batch)));
    });
    return ok_status();
}

Status produce(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
               uint64_t sentences_per_chunk, uint64_t paragraphs_per_page, const ChunkBatchSink& sink) {
    if (auto st = ensure_txt(path); !st) return st;
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return produce_from_bytes(*data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page, sink);
}

Result<std::string> to_markdown(std::string_view path) {
    if (auto st = ensure_txt(path); !st) return std::move(st).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return to_markdown_from_bytes(*data);
}

std::string to_markdown_from_bytes(ByteView data) { return text_encoding::decode_text(data); }

Result<ChunkList> stream(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                         uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    return chunk(path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

}  // namespace brevora::txt
