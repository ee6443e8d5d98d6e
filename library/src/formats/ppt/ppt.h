// PowerPoint 97-2003 (.ppt) entry points: chunking in every mode and Markdown, from a path or
// bytes, with the deck facts every chunk carries.
//
// Path calls check, in order: the ".ppt" extension (any case) and the path's existence
// (InvalidArgument), the mode arguments, the file read and the deck load (Parse), then the mode
// name ("Unknown PPT mode: {}"). Byte calls start with the mode arguments. Slides stand where Word
// has pages: "page_number" and "slide_number" are the 1-based slide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "formats/format.h"
#include "modes/office97/builders.h"
#include "modes/office97/paragraph.h"
#include "base/result.h"
#include "modes/mode.h"

namespace brevora::ppt {

struct DeckInfo {
    std::map<size_t, std::string> slide_titles;  // 0-based slide -> its first non-blank heading
    uint64_t total_slides = 0;

    static DeckInfo of(const std::vector<modes::office97::DocParagraph>& paragraphs, std::optional<size_t> slide_count);
    // The deck's "document_metadata" value.
    Json document_metadata() const;
    // The twelve keys of a PowerPoint chunk, every one present (null when there is no value);
    // `document` is the "document_metadata" entry (null where the chunk shares the deck's).
    Meta chunk_metadata(std::string_view source, const modes::office97::builders::ParagraphRecord& record, uint64_t chunk_index,
                        uint64_t total_chunks, Json document) const;
};

// The paragraph model's modes; an unknown one fails with "Unknown PPT mode: {}".
Result<std::vector<modes::office97::builders::ParagraphRecord>> build_by_mode(std::vector<modes::office97::DocParagraph> paragraphs,
                                                              const modes::ModeParams& params);
ChunkList ppt_records_to_chunks(std::string_view source, std::vector<modes::office97::builders::ParagraphRecord> records,
                                const DeckInfo& deck);

Result<ChunkList> chunk(std::string_view path, const modes::ModeParams& params);
// The chunks' "source" is the file name.
Result<ChunkList> chunk_from_bytes(ByteView data, std::string_view file_name, const modes::ModeParams& params);
// The chunks of `chunk`, with its checks and failures, handed to `sink` a few hundred at a time
// once the deck's records are built; stops early when the sink wants no more.
Status produce(std::string_view path, const modes::ModeParams& params, const ChunkBatchSink& sink);

Result<std::string> to_markdown(std::string_view path);
Result<std::string> to_markdown_from_bytes(ByteView data);

// Picture chunks first (one per picture use, "page_number" its slide), then the mode's text chunks
// numbered after them. The mode name is checked before the file is read ("Unknown PPT mode: {}");
// pictures that cannot be read are left out, never an error.
Result<ChunksWithImages> chunk_with_images(std::string_view path, const modes::ModeParams& params);
// The chunks' "source" is the file name, which is not checked.
Result<ChunksWithImages> chunk_with_images_from_bytes(ByteView data, std::string_view file_name,
                                                      const modes::ModeParams& params);
// Every failure, the path's extension and existence included, is a Parse error.
Result<MarkdownWithImages> to_markdown_with_images(std::string_view path);
Result<MarkdownWithImages> to_markdown_with_images_from_bytes(ByteView data);

// The format's entry in the format table.
extern const formats::Format FORMAT;

}  // namespace brevora::ppt
