// The bodies the formats' entry points share: read the file behind a checked path and hand its
// bytes on, or turn a loaded document (or its failure) into what each entry point returns.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/file_io.h"
#include "base/result.h"
#include "formats/format.h"
#include "modes/arg_rules.h"
#include "modes/markdown/markdown.h"
#include "modes/mode.h"
#include "modes/pipeline/pipeline.h"
#include "text/blocks/markdown/spanned_record.h"

namespace brevora::formats {

// InvalidArgument "Expected {ext} file path, got: {path}" unless the path ends in `ext` (any case).
Status expect_extension(std::string_view path, std::string_view ext);

// true when the path test `accepted` it, else InvalidArgument
// "Expected a {kind} file ({the format's extensions}), got: {path}".
Result<bool> expect_kind(bool accepted, std::string_view kind, const Format& format, std::string_view path);

// A path test that answers with a value, as a PathTest.
template <auto Check>
Status path_test(std::string_view path) {
    auto r = Check(path);
    if (!r) return std::move(r).error();
    return ok_status();
}

// What `f` gives on a document's bytes and `args`, with or without the call's context.
template <typename F, typename... Args>
using ReadResult = decltype(in_call(std::declval<CallContext&>(), std::declval<F>(), ByteView(),
                                    std::declval<const Args&>()...));

// `from_bytes` with `args` on the bytes a path call read: the call's context is made here, sized on
// them, and handed on where `from_bytes` takes it.
template <typename F, typename... Args>
ReadResult<F, Args...> on_bytes_read(ByteView data, F&& from_bytes, const Args&... args) {
    CallContext call(data.size());
    return in_call(call, from_bytes, data, args...);
}

// `checked` is the path test's verdict, returned as it stands when it refuses; then the whole file
// is read (Io on failure) and its bytes handed to `then` (with the call's context where it takes
// one).
template <typename T, typename F>
ReadResult<F> read_checked(Result<T> checked, std::string_view path, F&& then) {
    if (!checked) return std::move(checked).error();
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    auto result = on_bytes_read(ByteView(*data), then);
    recycle_file_buffer(std::move(*data));
    return result;
}

// read_checked for a container: the file read by read_container_file, the result an Io error when
// the file shrank under the call.
template <typename T, typename F>
ReadResult<F> read_checked_container(Result<T> checked, std::string_view path, F&& then) {
    if (!checked) return std::move(checked).error();
    return on_container_file(path, [&](ByteView data) { return on_bytes_read(data, then); });
}

// `from_bytes` with `args` on the bytes of a file the format read itself; the read's failure as it
// stands.
template <typename F, typename... Args>
ReadResult<F, Args...> on_read(Result<std::string> bytes, F&& from_bytes, const Args&... args) {
    if (!bytes) return std::move(bytes).error();
    auto result = on_bytes_read(ByteView(*bytes), from_bytes, args...);
    recycle_file_buffer(std::move(*bytes));
    return result;
}

// The path form of a bytes entry point: `checked` (the path test's verdict) returned when it
// refuses, then the whole file read (Io on failure) and handed to `from_bytes` with `args`.
template <typename T, typename F, typename... Args>
ReadResult<F, Args...> on_file(Result<T> checked, std::string_view path, F&& from_bytes, const Args&... args) {
    return read_checked(std::move(checked), path,
                        [&](ByteView data, CallContext& call) { return in_call(call, from_bytes, data, args...); });
}

// The path form of the bytes entry point `FromBytes`: `Check`'s verdict on the path returned when it
// refuses, then the whole file read (Io on failure) and handed on with `args`.
template <auto Check, auto FromBytes, typename... Args>
ReadResult<decltype(FromBytes), Args...> on_checked_file(std::string_view path, const Args&... args) {
    return on_file(Check(path), path, FromBytes, args...);
}

// on_checked_file for a container (read_checked_container).
template <auto Check, auto FromBytes, typename... Args>
ReadResult<decltype(FromBytes), Args...> on_checked_container(std::string_view path, const Args&... args) {
    return read_checked_container(Check(path), path, [&](ByteView data, CallContext& call) {
        return in_call(call, FromBytes, data, args...);
    });
}

// Markdown's records convert in their mode's namespace, which argument lookup does not reach
// from them; every other family's records find theirs in base.
inline ChunkList records_to_chunks(text::markdown::SpannedRecordList records) {
    return modes::markdown::records_to_chunks(std::move(records));
}

// The incremental form of a text format: in the default mode (Structural) the checks the whole form
// makes for it, then the structural engine's `ProduceRecords` hands records on in slices of
// `SliceBytes` as they become final; any other mode hands on `Whole(data, params)` at once.
template <auto Whole, auto ProduceRecords, size_t SliceBytes>
Status produce_structural(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink) {
    if (params.with_default(modes::Mode::Structural).mode != modes::Mode::Structural)
        return send_whole(Whole(data, params), sink);
    ProduceRecords(data, SliceBytes, [&sink](auto&& batch) { return sink(records_to_chunks(std::move(batch))); });
    return ok_status();
}

// `Decode` (which cannot fail) as a Markdown entry point.
template <auto Decode>
Result<std::string> decoded(ByteView data) {
    return Decode(data);
}

// A plain-text dialect's row in the format table: `Chunk` over the bytes, handed on in the
// structural engine's slices of `SliceBytes` by `ProduceRecords` in the default mode; `Decode` the
// Markdown; each path form its bytes form on the whole file once `Check` accepts the path; the
// stream is the path's chunks, computed at the call; every document mode, a mode outside them
// refused with `refusal`.
template <auto Check, auto Chunk, auto Decode, auto ProduceRecords, size_t SliceBytes>
constexpr Format checked_text(std::string_view name, std::span<const std::string_view> extensions,
                              std::string_view description, modes::Refusal refusal) {
    constexpr auto produce = &produce_structural<Chunk, ProduceRecords, SliceBytes>;
    constexpr auto chunk_path = &on_checked_file<Check, Chunk, modes::ModeParams>;
    return Format{name, extensions, modes::DOCUMENT_MODES,
                  {chunk_bytes_unnamed<Chunk>, markdown_bytes_unnamed<Decode>, nullptr, nullptr, produce},
                  {chunk_path, &on_checked_file<Check, &decoded<Decode>>, nullptr, nullptr, chunk_path,
                   &on_checked_file<Check, produce, modes::ModeParams, ChunkBatchSink>},
                  {.description = description},
                  {.refusal = refusal, .path_test = path_test<Check>}};
}

// A reader's own failure as a Parse error with its message; the value unchanged.
template <typename T, typename ChunkError>
Result<T> parse_failure(Expected<T, ChunkError> r) {
    if (!r) return ChunkError::parse(std::move(r).error().message);
    return std::move(r).value();
}

// `Reader` on the bytes, its own failure a Parse error with its message.
template <auto Reader>
auto parsed(ByteView data) -> decltype(parse_failure(Reader(data))) {
    return parse_failure(Reader(data));
}

// A package format's row in the format table: bytes forms that do not read the file name, each
// path form its bytes form on the whole file (a container's read) once `Check` accepts the path, the document modes;
// `args` says how the calls are checked (its path test is `Check`).
template <auto Check, auto Chunk, auto Markdown, auto ChunkPictures, auto MarkdownPictures>
constexpr Format checked_package(std::string_view name, std::span<const std::string_view> extensions,
                                 PythonFunctions python, Arguments args) {
    args.path_test = path_test<Check>;
    return Format{name, extensions, modes::DOCUMENT_MODES,
                  unnamed_bytes<Chunk, Markdown, ChunkPictures, MarkdownPictures>(),
                  {&on_checked_container<Check, Chunk, modes::ModeParams>, &on_checked_container<Check, Markdown>,
                   &on_checked_container<Check, ChunkPictures, modes::ModeParams>,
                   &on_checked_container<Check, MarkdownPictures>},
                  python, args};
}

// The pipeline's input within what a format's loader gives: the document itself here; a format
// whose loader gives more defines its own beside its load result.
inline modes::pipeline::Loaded& pipeline_input(modes::pipeline::Loaded& loaded) { return loaded; }

// The loader's failure unchanged, or `Chunk` on what it loaded (modes::pipeline::chunk in the call's mode
// when none).
template <auto Chunk = nullptr, typename L>
Result<ChunkList> chunk_loaded(Result<L> loaded, const modes::ModeParams& params) {
    if (!loaded) return std::move(loaded).error();
    if constexpr (std::is_null_pointer_v<decltype(Chunk)>) return modes::pipeline::chunk(pipeline_input(*loaded), params);
    else return Chunk(*loaded, params);
}
// The same with modes::pipeline::chunk_with_images.
template <typename L>
Result<ChunksWithImages> chunk_loaded_with_images(Result<L> loaded, const modes::ModeParams& params) {
    if (!loaded) return std::move(loaded).error();
    return modes::pipeline::chunk_with_images(pipeline_input(*loaded), params);
}
// The loader's failure unchanged, or the loaded text.
template <typename L>
Result<std::string> markdown_loaded(Result<L> loaded) {
    if (!loaded) return std::move(loaded).error();
    return std::move(pipeline_input(*loaded).text);
}
// The loaded text with the first picture of each name.
template <typename L>
Result<MarkdownWithImages> markdown_loaded_with_images(Result<L> loaded) {
    if (!loaded) return std::move(loaded).error();
    modes::pipeline::Loaded& l = pipeline_input(*loaded);
    return MarkdownWithImages{std::move(l.text), modes::pipeline::dedup_images(std::move(l.images))};
}

// `Form` on what `Load` gives for a path, or `LoadBytes` for bytes and their file name (with the
// call's context where it takes one).
template <auto Load, auto Form, typename... Args>
auto on_path_load(std::string_view path, const Args&... args) -> decltype(Form(Load(path), args...)) {
    return Form(Load(path), args...);
}
template <auto LoadBytes>
using BytesLoad = decltype(in_call(std::declval<CallContext&>(), LoadBytes, ByteView(), std::string_view()));
template <auto LoadBytes, auto Form>
auto on_bytes_load(ByteView data, std::string_view file_name, CallContext& call)
    -> decltype(Form(std::declval<BytesLoad<LoadBytes>>())) {
    return Form(in_call(call, LoadBytes, data, file_name));
}
template <auto LoadBytes, auto Form>
auto on_bytes_load_in_mode(ByteView data, std::string_view file_name, const modes::ModeParams& params,
                           CallContext& call) -> decltype(Form(std::declval<BytesLoad<LoadBytes>>(), params)) {
    return Form(in_call(call, LoadBytes, data, file_name), params);
}

// The table row of a format whose every entry point first loads the document, from a path with
// `Load` or from bytes and their file name with `LoadBytes`: `Chunk` (modes::pipeline::chunk when none)
// chunks what was loaded, the pipeline does the rest; the stream is the path's chunks, computed at
// the call; every document mode; the picture chunker takes the workbook's arguments; `args` says
// how the calls are checked.
template <auto Load, auto LoadBytes, auto Chunk = nullptr>
constexpr Format loaded_document(std::string_view name, std::span<const std::string_view> extensions,
                                 std::string_view description, Arguments args) {
    using L = std::remove_cvref_t<decltype(*std::declval<BytesLoad<LoadBytes>>())>;
    constexpr auto chunk = &chunk_loaded<Chunk, L>;
    constexpr auto chunk_pictures = &chunk_loaded_with_images<L>;
    constexpr auto markdown = &markdown_loaded<L>;
    constexpr auto markdown_pictures = &markdown_loaded_with_images<L>;
    return Format{name, extensions, modes::DOCUMENT_MODES,
                  {&on_bytes_load_in_mode<LoadBytes, chunk>, &on_bytes_load<LoadBytes, markdown>,
                   &on_bytes_load_in_mode<LoadBytes, chunk_pictures>, &on_bytes_load<LoadBytes, markdown_pictures>},
                  {&on_path_load<Load, chunk, modes::ModeParams>, &on_path_load<Load, markdown>,
                   &on_path_load<Load, chunk_pictures, modes::ModeParams>, &on_path_load<Load, markdown_pictures>,
                   &on_path_load<Load, chunk, modes::ModeParams>},
                  {.picture_args = PictureArgs::Sheet, .description = description},
                  args};
}

}  // namespace brevora::formats
