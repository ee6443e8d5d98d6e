#include "formats/txt/txt.h"

#include "formats/entry.h"
#include "modes/families.h"
#include "modes/txt/structural.h"
#include "platform/encoding/text_encoding.h"

#include <fmt/format.h>

namespace brevora::txt {

namespace {

Result<ChunkList> chunk_parsed(ByteView data, const modes::ModeParams& params) {
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    auto records = modes::txt_records(data, params);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

}  // namespace

Status ensure_txt(std::string_view path) {
    return formats::expect_extension(path, ".txt");
}

Result<ChunkList> chunk(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                        uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    return formats::read_checked(ensure_txt(path), path, [&](ByteView data) {
        return chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
    });
}

Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view mode, uint64_t window_size, uint64_t overlap,
                                   uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    return chunk_parsed(data, modes::parse(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page));
}

Status produce_from_bytes(ByteView data, std::string_view mode, uint64_t window_size, uint64_t overlap,
                          uint64_t sentences_per_chunk, uint64_t paragraphs_per_page, const ChunkBatchSink& sink) {
    return formats::produce_structural(
        data, modes::parse(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page), sink, chunk_parsed,
        [](ByteView text, const ChunkBatchSink& to) {
            structural::produce_records(text, structural::kRecordSliceBytes, [&to](RecordList&& batch) {
                return to(records_to_chunks(std::move(batch)));
            });
        });
}

Status produce(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
               uint64_t sentences_per_chunk, uint64_t paragraphs_per_page, const ChunkBatchSink& sink) {
    return formats::read_checked(ensure_txt(path), path, [&](ByteView data) {
        return produce_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page, sink);
    });
}

Result<std::string> to_markdown(std::string_view path) {
    return formats::read_checked(ensure_txt(path), path,
                                 [](ByteView data) -> Result<std::string> { return to_markdown_from_bytes(data); });
}

std::string to_markdown_from_bytes(ByteView data) { return text_encoding::decode_text(data); }

Result<ChunkList> stream(std::string_view path, std::string_view mode, uint64_t window_size, uint64_t overlap,
                         uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    return chunk(path, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
}

constexpr std::string_view kExtensions[] = {"txt"};
constinit const formats::Format kFormat{
    "txt", kExtensions, modes::kDocumentModes,
    {formats::chunk_bytes_unnamed<&chunk_from_bytes>, formats::markdown_bytes_unnamed<&to_markdown_from_bytes>, nullptr,
     nullptr, &produce_from_bytes},
    {&chunk, &to_markdown, nullptr, nullptr, &stream}};

}  // namespace brevora::txt
