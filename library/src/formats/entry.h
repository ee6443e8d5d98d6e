// The bodies the formats' entry points share: read the file behind a checked path and hand its
// bytes on, or turn a loaded document (or its failure) into what each entry point returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/file_io.h"
#include "base/result.h"
#include "formats/format.h"
#include "modes/mode.h"
#include "pipeline/pipeline.h"

namespace brevora::formats {

// InvalidArgument "Expected {ext} file path, got: {path}" unless the path ends in `ext` (any case).
Status expect_extension(std::string_view path, std::string_view ext);

// true when the path test `accepted` it, else InvalidArgument
// "Expected a {kind} file ({the format's extensions}), got: {path}".
Result<bool> expect_kind(bool accepted, std::string_view kind, const Format& format, std::string_view path);

// The mode of a format with a builder per document mode: the mode's own arguments checked first,
// then the mode offered (else the unknown-mode error naming `label`); the default is Structural.
Result<modes::Mode> document_mode(const modes::ModeParams& params, std::string_view label);

// `checked` is the path test's verdict, returned as it stands when it refuses; then the whole file
// is read (Io on failure) and its bytes handed to `then`.
template <typename T, typename F>
auto read_checked(Result<T> checked, std::string_view path, F&& then) -> decltype(then(ByteView())) {
    if (!checked) return std::move(checked).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    auto result = then(ByteView(*data));
    recycle_file_buffer(std::move(*data));
    return result;
}

// The incremental form of a text format: in the default mode (Structural) the checks the whole form
// makes for it, then `produce_records(data, sink)` hands chunks on as they become final; any other
// mode hands on `whole(data, params)` at once.
template <typename Whole, typename ProduceRecords>
Status produce_structural(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink, Whole&& whole,
                          ProduceRecords&& produce_records) {
    if (params.with_default(modes::Mode::Structural).mode != modes::Mode::Structural)
        return send_whole(whole(data, params), sink);
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    produce_records(data, sink);
    return ok_status();
}

// A reader's own failure as a Parse error with its message; the value unchanged.
template <typename T, typename Failure>
Result<T> parse_failure(Expected<T, Failure> r) {
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

// The loader's failure unchanged, or pipeline::chunk in the named mode.
Result<ChunkList> chunk_loaded(const Result<pipeline::Loaded>& loaded, std::string_view mode, uint64_t window_size,
                               uint64_t overlap, uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);
// The same with pipeline::chunk_with_images.
Result<ChunksWithImages> chunk_loaded_with_images(const Result<pipeline::Loaded>& loaded, std::string_view mode,
                                                  uint64_t window_size, uint64_t overlap,
                                                  uint64_t sentences_per_chunk, uint64_t paragraphs_per_page);
// The loader's failure unchanged, or the loaded text.
Result<std::string> markdown_loaded(Result<pipeline::Loaded> loaded);
// The loaded text with the first picture of each name.
Result<MarkdownWithImages> markdown_loaded_with_images(Result<pipeline::Loaded> loaded);

}  // namespace brevora::formats
