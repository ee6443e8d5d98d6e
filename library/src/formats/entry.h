// The bodies the formats' entry points share: read the file behind a checked path and hand its
// bytes on, or turn a loaded document (or its failure) into what each entry point returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/file_io.h"
#include "base/result.h"
#include "formats/format.h"
#include "modes/markdown/markdown.h"
#include "modes/mode.h"
#include "pipeline/pipeline.h"
#include "text/blocks/markdown/spanned_record.h"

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

// `from_bytes` with `args` on the bytes of a file the format read itself; the read's failure as it
// stands.
template <typename F, typename... Args>
auto on_read(Result<std::string> bytes, F&& from_bytes, const Args&... args)
    -> decltype(from_bytes(ByteView(), args...)) {
    if (!bytes) return std::move(bytes).error();
    auto result = from_bytes(ByteView(*bytes), args...);
    recycle_file_buffer(std::move(*bytes));
    return result;
}

// The path form of a bytes entry point: `checked` (the path test's verdict) returned when it
// refuses, then the whole file read (Io on failure) and handed to `from_bytes` with `args`.
template <typename T, typename F, typename... Args>
auto on_file(Result<T> checked, std::string_view path, F&& from_bytes, const Args&... args) {
    return read_checked(std::move(checked), path, [&](ByteView data) { return from_bytes(data, args...); });
}

// Markdown's records convert in their mode's namespace, which argument lookup does not reach
// from them; every other family's records find theirs in base.
inline ChunkList records_to_chunks(text::markdown::SpannedRecordList records) {
    return modes::markdown::records_to_chunks(std::move(records));
}

// The incremental form of a text format: in the default mode (Structural) the checks the whole form
// makes for it, then the structural engine's `produce_records` hands records on in slices of
// `slice_bytes` as they become final; any other mode hands on `whole(data, params)` at once.
template <typename Records, typename Whole>
Status produce_structural(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink, Whole&& whole,
                          void (*produce_records)(ByteView, size_t, const std::function<bool(Records&&)>&),
                          size_t slice_bytes) {
    if (params.with_default(modes::Mode::Structural).mode != modes::Mode::Structural)
        return send_whole(whole(data, params), sink);
    if (auto st = modes::validate(params); !st) return std::move(st).error();
    produce_records(data, slice_bytes, [&sink](Records&& batch) { return sink(records_to_chunks(std::move(batch))); });
    return ok_status();
}

// A reader's own failure as a Parse error with its message; the value unchanged.
template <typename T, typename ChunkError>
Result<T> parse_failure(Expected<T, ChunkError> r) {
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

// The loader's failure unchanged, or pipeline::chunk in the call's mode.
Result<ChunkList> chunk_loaded(const Result<pipeline::Loaded>& loaded, const modes::ModeParams& params);
// The same with pipeline::chunk_with_images.
Result<ChunksWithImages> chunk_loaded_with_images(const Result<pipeline::Loaded>& loaded,
                                                  const modes::ModeParams& params);
// The loader's failure unchanged, or the loaded text.
Result<std::string> markdown_loaded(Result<pipeline::Loaded> loaded);
// The loaded text with the first picture of each name.
Result<MarkdownWithImages> markdown_loaded_with_images(Result<pipeline::Loaded> loaded);

}  // namespace brevora::formats
