#include "formats/txt/txt.h"

#include "formats/entry.h"
#include "modes/families.h"
#include "modes/txt/structural.h"
#include "platform/encoding/text_encoding.h"

#include <fmt/format.h>

namespace brevora::txt {

Status ensure_txt(std::string_view path) {
    return formats::expect_extension(path, ".txt");
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_txt(path), path, chunk_from_bytes, params);
}

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    auto records = modes::txt_records(data, params);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Status produce_from_bytes(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    return formats::produce_structural(data, params, sink, chunk_from_bytes, modes::txt::structural::produce_records,
                                       modes::txt::structural::RECORD_SLICE_BYTES);
}

Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    return formats::on_file(ensure_txt(path), path, produce_from_bytes, params, sink);
}

Result<std::string> to_markdown(std::string_view path) {
    return formats::read_checked(ensure_txt(path), path,
                                 [](ByteView data) -> Result<std::string> { return to_markdown_from_bytes(data); });
}

std::string to_markdown_from_bytes(ByteView data) { return text_encoding::decode_text(data); }

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

constexpr std::string_view EXTENSIONS[] = {"txt"};
constinit const formats::Format FORMAT{
    "txt", EXTENSIONS, modes::DOCUMENT_MODES,
    {formats::chunk_bytes_unnamed<&chunk_from_bytes>, formats::markdown_bytes_unnamed<&to_markdown_from_bytes>, nullptr,
     nullptr, &produce_from_bytes},
    {&chunk, &to_markdown, nullptr, nullptr, &stream, &produce},
    {.description = "a plain-text file (.txt)"}};

}  // namespace brevora::txt
