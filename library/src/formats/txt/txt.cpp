#include "formats/txt/txt.h"

#include "file_io.h"
#include "formats/txt/structural.h"
#include "options.h"
#include "text_encoding.h"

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
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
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
