/*
 * Sends a document held in memory to the reader that claims its file name's extension. A Route
 * looks the format up once, and its methods call that format's bytes entry points, falling back to
 * the plain chunk or Markdown call where an optional one is absent. An unclaimed extension leaves
 * a null format, which each operation turns into an unsupported error. The free functions at the
 * end build a Route for one call and contain its exceptions.
 */
#include "dispatch.h"

#include <limits>

#include <fmt/format.h>

#include "base/fault_guard.h"

namespace brevora::dispatch {

namespace {

ChunkError unsupported_chunks(std::string_view ext) {
    return ChunkError::unsupported(fmt::format("Unsupported file type '.{}'", ext));
}
ChunkError unsupported_markdown(std::string_view ext) {
    return ChunkError::unsupported(fmt::format("get_markdown does not support '.{}'", ext));
}

}  // namespace

// The members are initialized in declaration order, so ext_ must stay declared before format_,
// whose lookup reads it.
Route::Route(std::string_view filename)
    : filename_(filename), ext_(formats::ext_of(filename)), format_(format_for_extension(ext_)) {}

Status Route::produce(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink) const {
    if (format_ && format_->bytes.produce) return format_->bytes.produce(data, params, sink);
    // An unclaimed name also lands here: chunk() returns the error, which goes to send_whole in
    // place of a list.
    return send_whole(chunk(data, params), sink);
}

uint64_t Route::whole_below() const {
    if (format_ && format_->bytes.produce) return format_->bytes.produce_min_bytes;
    // With no producer the threshold is the largest uint64_t, so real inputs fall below it.
    return std::numeric_limits<uint64_t>::max();
}

Result<ChunkList> Route::chunk(ByteView data, const modes::ModeParams& params) const {
    if (!format_) return unsupported_chunks(ext_);
    // The context is made per call and sized from the input, so calls share no state through it.
    CallContext call(data.size());
    return format_->bytes.chunk(data, filename_, params, call);
}

Result<std::string> Route::markdown(ByteView data) const {
    if (!format_) return unsupported_markdown(ext_);
    CallContext call(data.size());
    return format_->bytes.markdown(data, filename_, call);
}

Result<ChunksWithImages> Route::chunk_with_images(ByteView data, const modes::ModeParams& params) const {
    if (format_ && format_->bytes.chunk_pictures) {
        CallContext call(data.size());
        return format_->bytes.chunk_pictures(data, filename_, params, call);
    }
    // chunk() makes its own context, so none is created on this path.
    auto r = chunk(data, params);
    if (!r) return std::move(r).error();
    return ChunksWithImages{std::move(r).value(), {}};
}

Result<MarkdownWithImages> Route::markdown_with_images(ByteView data) const {
    if (format_ && format_->bytes.markdown_pictures) {
        CallContext call(data.size());
        return format_->bytes.markdown_pictures(data, filename_, call);
    }
    auto r = markdown(data);
    if (!r) return std::move(r).error();
    return MarkdownWithImages{std::move(r).value(), {}};
}

Result<ChunkList> get_chunks_from_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    // The Route is built inside the lambda so that a throw from the extension lookup, or from
    // building the format table on first use, is caught too.
    return fault_guard([&] { return Route(filename).chunk(data, params); });
}

Result<std::string> get_markdown_from_bytes(ByteView data, std::string_view filename) {
    return fault_guard([&] { return Route(filename).markdown(data); });
}

Result<ChunksWithImages> get_chunks_with_images_from_bytes(ByteView data, std::string_view filename,
                                                           const modes::ModeParams& params) {
    return fault_guard([&] { return Route(filename).chunk_with_images(data, params); });
}

Result<MarkdownWithImages> get_markdown_with_images_from_bytes(ByteView data, std::string_view filename) {
    return fault_guard([&] { return Route(filename).markdown_with_images(data); });
}

}  // namespace brevora::dispatch
