// The document pipeline: readers that flatten a document to Markdown hand a Loaded here and get
// chunks (Markdown modes), document metadata stamped into every chunk, and picture chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/spanned_record.h"
#include "base/json.h"
#include "base/result.h"
#include "modes/mode.h"

namespace brevora::modes::pipeline {

struct Loaded {
    std::string text;                                   // the document as Markdown
    ImageList images;                                   // in the reader's order; names may repeat
    std::optional<std::vector<uint64_t>> record_starts; // first block index of each source record
    Json document_metadata;                             // an object whose first key is "source_type"
    // The blocks of `text` exactly as text::markdown::parse_blocks_from(text, 0) gives them, when the
    // reader knows them without parsing: the default mode then starts from them instead of
    // parsing the text again. Used only while `text` needs no decoding (valid UTF-8, no CR).
    std::optional<std::vector<text::markdown::MdBlock>> blocks;
    // The records modes::markdown::structural::build_chunks_from_blocks makes of those blocks, when the reader
    // built them itself: the default mode then stamps them as they stand. Used before `blocks`,
    // under the same condition.
    std::optional<text::markdown::SpannedRecordList> records;
    // Set by a reader whose `text` is valid UTF-8 as it is built (pieces of valid UTF-8 cut on
    // character boundaries): whether `blocks` or `records` may be used is then told without a
    // pass that checks the text's UTF-8.
    bool text_is_utf8 = false;
};

// Blank text gives no chunks (the mode is not looked at). Otherwise the text is chunked by
// modes::markdown::build_records_from_bytes (its errors returned unchanged) and every record stamped. Unlike a
// .md file, the text is never taken to open with front matter: its blocks are numbered exactly as
// text::markdown::parse_blocks_from(text, 0) numbers them.
Result<ChunkList> chunk(const Loaded& loaded, const modes::ModeParams& params);
// The same, free to take the loaded blocks' texts rather than copy them.
Result<ChunkList> chunk(Loaded&& loaded, const modes::ModeParams& params);

// chunk()'s chunks handed to `sink` in order, a batch at a time as they are made, in the default
// mode (the other modes hand on chunk()'s whole list at once); chunk()'s failures returned as
// they stand. Stops when the sink returns false.
Status produce(Loaded&& loaded, const modes::ModeParams& params, const ChunkBatchSink& sink);

// chunk() with each chunk's block span alongside (absent for a record without one), for readers
// that map chunks back to their own sections.
struct SpannedChunks {
    ChunkList chunks;
    std::vector<std::optional<text::markdown::BlockSpan>> spans;  // parallel to `chunks`
};
Result<SpannedChunks> chunk_spanned(const Loaded& loaded, const modes::ModeParams& params);

// One "image" chunk per picture (duplicates included), then the text chunks of chunk() when the
// text is not blank; the pictures returned hold the first of each name. A failure of chunk()
// discards the picture chunks.
Result<ChunksWithImages> chunk_with_images(const Loaded& loaded, const modes::ModeParams& params);

// Puts the shared document metadata at the record's "document_metadata" entry (replacing the
// Markdown one in its place, or appended), and, when record starts are given and the record has a span,
// appends "record_range" [first record, last record]. Content and kind are unchanged. Used for
// every pipeline record, and by producers that stream records themselves (no record starts).
ChunkRecordInput stamp(text::markdown::SpannedRecord record, const SharedDocument& document_metadata,
                       const std::optional<std::vector<uint64_t>>& record_starts);

// Keeps the first picture of each name, in order.
ImageList dedup_images(ImageList images);

// A picture chunk: content and "image_name" are the name, content type "image".
Chunk make_image_chunk(const NamedImage& image);

}  // namespace brevora::modes::pipeline
