// Routing of a document given as bytes plus a file name to its format by the name's extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/result.h"
#include "format_table.h"

namespace brevora::dispatch {

// A bytes call with its format looked up once, from the file name's extension. Runs unguarded:
// the caller holds the fault guard.
class Route {
public:
    // `filename` outlives the route (the routes read it).
    explicit Route(std::string_view filename);

    // Whether the format hands its chunks on in batches as it makes them. A caller runs any other
    // route (an unclaimed extension too) as one whole call of chunk(), on the context it makes.
    bool produces() const { return format_ && format_->bytes.produce; }
    // The chunks to `sink` in order: a format that makes them as it goes hands them on in batches,
    // any other its whole list at once. "Unsupported file type '.{ext}'" when no format claims the
    // name (so for every chunk operation).
    Status produce(ByteView data, const modes::ModeParams& params, const ChunkBatchSink& sink) const;
    // The input size under which produce() hands the chunks on in one batch, built whole: below it
    // a caller gains nothing by converting them while they are made (every size, for a format
    // without a producer).
    uint64_t whole_below() const;
    Result<ChunkList> chunk(ByteView data, const modes::ModeParams& params) const;
    // "get_markdown does not support '.{ext}'" when no format claims the name (so for both
    // Markdown operations).
    Result<std::string> markdown(ByteView data) const;
    // A format without pictures takes the plain route, with none.
    Result<ChunksWithImages> chunk_with_images(ByteView data, const modes::ModeParams& params) const;
    Result<MarkdownWithImages> markdown_with_images(ByteView data) const;

private:
    std::string_view filename_;
    std::string ext_;
    const formats::Format* format_;
};

// The four public operations; each turns an internal fault of a reader into the Parse error
// "internal parser panic: {}".
Result<ChunkList> get_chunks_from_bytes(ByteView data, std::string_view filename, const modes::ModeParams& params);
Result<std::string> get_markdown_from_bytes(ByteView data, std::string_view filename);
Result<ChunksWithImages> get_chunks_with_images_from_bytes(ByteView data, std::string_view filename,
                                                           const modes::ModeParams& params);
Result<MarkdownWithImages> get_markdown_with_images_from_bytes(ByteView data, std::string_view filename);

}  // namespace brevora::dispatch
