// What every format exports about itself: its name, the extensions it claims, the modes it offers
// and its entry points. The format table at the top of the core lists one of these per format;
// dispatch and the bindings loop over that table instead of naming formats.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/result.h"
#include "modes/mode.h"

namespace brevora::formats {

// A document given as bytes with its file name (a few formats read the name: the variant, the
// chunks' source), in the call's mode. The mode's own arguments are the format's to check.
using BytesChunker = Result<ChunkList> (*)(ByteView data, std::string_view filename, const modes::ModeParams& params);
using BytesMarkdown = Result<std::string> (*)(ByteView data, std::string_view filename);
using BytesPictureChunker = Result<ChunksWithImages> (*)(ByteView data, std::string_view filename,
                                                         const modes::ModeParams& params);
using BytesPictureMarkdown = Result<MarkdownWithImages> (*)(ByteView data, std::string_view filename);
// Chunks handed to the sink in order as they are made.
using BytesProducer = Status (*)(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink);

// The path forms the document formats share (tables and workbooks take arguments of their own).
using PathChunker = Result<ChunkList> (*)(std::string_view path, const modes::ModeParams& params);
using PathMarkdown = Result<std::string> (*)(std::string_view path);
using PathPictureChunker = Result<ChunksWithImages> (*)(std::string_view path, const modes::ModeParams& params);
using PathPictureMarkdown = Result<MarkdownWithImages> (*)(std::string_view path);

// The bytes forms: every format chunks and converts bytes. Absent: the format has no pictures (the
// plain route, with none) or no incremental form.
struct BytesEntries {
    BytesChunker chunk;
    BytesMarkdown markdown;
    BytesPictureChunker chunk_pictures = nullptr;
    BytesPictureMarkdown markdown_pictures = nullptr;
    BytesProducer produce = nullptr;
    // `produce` hands on an input under this size in one batch, built whole: a caller then gains
    // nothing by running it beside the conversion.
    uint64_t produce_min_bytes = 0;
};

// The path forms; absent where the format's own differ from these shapes.
struct PathEntries {
    PathChunker chunk = nullptr;
    PathMarkdown markdown = nullptr;
    PathPictureChunker chunk_pictures = nullptr;
    PathPictureMarkdown markdown_pictures = nullptr;
    PathChunker stream = nullptr;
};

struct Format {
    std::string_view name;
    std::span<const std::string_view> extensions;  // lower case, without the dot, in the order messages list them
    modes::ModeSet modes;
    BytesEntries bytes;
    PathEntries path;

    // Whether `ext` (lower case, without the dot) is one of the format's.
    bool claims(std::string_view ext) const {
        for (std::string_view e : extensions)
            if (e == ext) return true;
        return false;
    }
    // Whether the path ends in "." and one of the extensions, ASCII case ignored.
    bool claims_path(std::string_view path) const;
    // ".a, .b, .c": the extensions as messages list them.
    std::string dotted_list() const;
};

// The lower-cased extension of the file name's last path component ("" when it has none).
std::string ext_of(std::string_view filename);

// Adapters from a format's own byte entry points to the table's shapes, for the formats that do
// not read the file name or whose conversion cannot fail.
template <auto F>
Result<ChunkList> chunk_bytes_unnamed(ByteView data, std::string_view, const modes::ModeParams& params) {
    return F(data, params);
}
template <auto F>
Result<ChunksWithImages> chunk_pictures_bytes_unnamed(ByteView data, std::string_view,
                                                      const modes::ModeParams& params) {
    return F(data, params);
}
template <auto F>
Result<std::string> markdown_bytes_unnamed(ByteView data, std::string_view) {
    return F(data);
}
template <auto F>
Result<MarkdownWithImages> markdown_pictures_bytes_unnamed(ByteView data, std::string_view) {
    return F(data);
}

// The bytes forms of a format whose byte entry points do not read the file name.
template <auto Chunk, auto Markdown, auto ChunkPictures = nullptr, auto MarkdownPictures = nullptr,
          BytesProducer Produce = nullptr, uint64_t ProduceMinBytes = 0>
constexpr BytesEntries unnamed_bytes() {
    BytesEntries e{chunk_bytes_unnamed<Chunk>, markdown_bytes_unnamed<Markdown>};
    e.produce = Produce;
    e.produce_min_bytes = ProduceMinBytes;
    if constexpr (!std::is_null_pointer_v<decltype(ChunkPictures)>)
        e.chunk_pictures = chunk_pictures_bytes_unnamed<ChunkPictures>;
    if constexpr (!std::is_null_pointer_v<decltype(MarkdownPictures)>)
        e.markdown_pictures = markdown_pictures_bytes_unnamed<MarkdownPictures>;
    return e;
}

}  // namespace brevora::formats
