#include "formats/md/md.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "modes/markdown/markdown.h"
#include "text/blocks/markdown/block_parser.h"
#include "modes/markdown/structural.h"
#include "modes/markdown/structural_stream.h"
#include "modes/mode.h"

namespace brevora::md {

using modes::markdown::build_records_from_bytes;
using modes::markdown::records_to_chunks;

Status ensure_md(std::string_view path) {
    return formats::expect_extension(path, ".md");
}

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params) {
    return formats::on_file(ensure_md(path), path, chunk_from_bytes, params);
}

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    if (!modes::DOCUMENT_MODES.has(params.mode))
        return ChunkError::invalid_argument(fmt::format("mode must be one of {} for MD, got: '{}'",
                                                        modes::quoted_names(modes::DOCUMENT_MODES), params.name));
    auto records = build_records_from_bytes(data, params);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

Status produce_from_bytes(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    return formats::produce_structural(data, params, sink, chunk_from_bytes, modes::markdown::structural::produce_records,
                                       modes::markdown::structural::RECORD_SLICE_BYTES);
}

Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    return formats::on_file(ensure_md(path), path, produce_from_bytes, params, sink);
}

Result<std::string> to_markdown(std::string_view path) {
    return formats::read_checked(ensure_md(path), path,
                                 [](ByteView data) -> Result<std::string> { return text::markdown::decode_body(data); });
}

Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params) {
    return chunk(path, params);
}

constexpr std::string_view EXTENSIONS[] = {"md"};
constinit const formats::Format FORMAT{
    "md", EXTENSIONS, modes::DOCUMENT_MODES,
    {formats::chunk_bytes_unnamed<&chunk_from_bytes>, formats::markdown_bytes_unnamed<&text::markdown::decode_body>, nullptr,
     nullptr, &produce_from_bytes},
    {&chunk, &to_markdown, nullptr, nullptr, &stream, &produce},
    {.description = "a Markdown file (.md)"}};

}  // namespace brevora::md
