// HTML entry points: path test, file read, mode dispatch, Markdown conversion and the picture
// variants. Path forms read the file whole; byte forms take the document's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/result.h"
#include "formats/format.h"

namespace brevora::html {

// InvalidArgument "Expected .html or .htm file path, got: {}" unless the path ends in ".html" or
// ".htm" (any case).
Status ensure_html(std::string_view path);

// The records of a mode: "default" (= "structural"), "structural", and the other HTML modes.
// Mode arguments are validated first; an unknown mode is InvalidArgument "Unknown HTML mode: {}";
// a builder's failure is Parse.
Result<RecordList> build_records(ByteView data, const modes::ModeParams& params);

// Records become Chunks whose content type is the kind's name.
ChunkList records_to_chunks(RecordList records);

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);

// All chunks are computed at the call; the binding hands them out one by one.
Result<ChunkList> stream(std::string_view path, const modes::ModeParams& params);

// The page's Markdown, its blocks and then its Markdown charged to the call's budget as they are
// made; the budget's error once spent.
Result<std::string> to_markdown_from_bytes(ByteView data, CallContext& call);
// The same charged to `counted` (a page inflated from a package, whose caller fails once `counted`
// is spent: what is given back is then empty).
std::string to_markdown_counted(ByteView data, OutputBudget& counted);
Result<std::string> to_markdown(std::string_view path);

// Picture chunks first (one per img element that yields a picture), then the mode's chunks; the
// picture list holds each picture once. Byte input reads no local file: only data: URL pictures.
// A mode failure is returned before any picture is looked for.
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, const modes::ModeParams& params);

// As the byte form; pictures named by relative paths are read from the page's directory.
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);

// The Markdown with "![](name)" appended once per picture element, and the pictures.
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data, CallContext& call);
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::html
