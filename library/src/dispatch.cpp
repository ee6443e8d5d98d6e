#include "dispatch.h"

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

Result<ChunkList> get_chunks_from_bytes_inner(ByteView data, std::string_view filename,
                                              const modes::ModeParams& params) {
    const std::string ext = ext_of(filename);
    const formats::Format* format = format_of(ext);
    if (!format) return unsupported_chunks(ext);
    return format->bytes.chunk(data, filename, params);
}

Result<std::string> get_markdown_from_bytes_inner(ByteView data, std::string_view filename) {
    const std::string ext = ext_of(filename);
    const formats::Format* format = format_of(ext);
    if (!format) return unsupported_markdown(ext);
    return format->bytes.markdown(data, filename);
}

Result<ChunkList> get_chunks_from_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params) {
    return fault_guard([&] {
        return get_chunks_from_bytes_inner(data, filename, params);
    });
}

Result<std::string> get_markdown_from_bytes(ByteView data, std::string_view filename) {
    return fault_guard([&] { return get_markdown_from_bytes_inner(data, filename); });
}

Result<ChunksWithImages> get_chunks_with_images_from_bytes(ByteView data, std::string_view filename,
                                                           const modes::ModeParams& params) {
    return fault_guard([&]() -> Result<ChunksWithImages> {
        const formats::Format* format = format_of(ext_of(filename));
        if (format && format->bytes.chunk_pictures)
            return format->bytes.chunk_pictures(data, filename, params);
        // The plain route, with no pictures.
        auto r = get_chunks_from_bytes_inner(data, filename, params);
        if (!r) return std::move(r).error();
        return ChunksWithImages{std::move(r).value(), {}};
    });
}

Result<MarkdownWithImages> get_markdown_with_images_from_bytes(ByteView data, std::string_view filename) {
    return fault_guard([&]() -> Result<MarkdownWithImages> {
        const formats::Format* format = format_of(ext_of(filename));
        if (format && format->bytes.markdown_pictures) return format->bytes.markdown_pictures(data, filename);
        // The plain route, with no pictures.
        auto r = get_markdown_from_bytes_inner(data, filename);
        if (!r) return std::move(r).error();
        return MarkdownWithImages{std::move(r).value(), {}};
    });
}

}  // namespace brevora::dispatch
