// Mode dispatch and chunk conversion shared by the Word 97-2003 and PowerPoint 97-2003 readers:
// the builder of each mode and the metadata of every record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "modes/office97/builders.h"
#include "base/result.h"
#include "modes/arg_rules.h"
#include "modes/mode.h"
#include "codecs/odraw/pictures.h"

namespace brevora::modes::office97 {

// A mode's builder with the mode's own arguments bound.
using Builder = std::function<Result<std::vector<modes::office97::builders::ParagraphRecord>>(std::vector<DocParagraph>)>;

// The builder of a document mode (modes::DOCUMENT_MODES, "default" being "structural"); nothing
// for any other mode.
std::optional<Builder> builder_for_mode(const modes::ModeParams& params);

// The mode's builder (its arguments checked where the call entered), or the family's refusal
// (Doc or Ppt). Picture calls resolve it before reading.
Result<Builder> checked_builder(modes::Refusal refusal, const modes::ModeParams& params);

// A failure of any kind reported as a Parse error with the same text.
template <typename T>
Result<T> as_parse(Result<T> r) {
    if (r) return r;
    return ChunkError::parse(std::move(r).error().message);
}

// The builder of the mode run over the paragraphs (the arguments unchecked); any other mode fails
// with the family's refusal, "Unknown DOC mode: {}" unless the deck's is given.
Result<std::vector<modes::office97::builders::ParagraphRecord>> build_by_mode(
    std::vector<DocParagraph> paragraphs, const modes::ModeParams& params,
    modes::Refusal refusal = modes::Refusal::Doc);

// The keys every paragraph chunk opens with, in this order: source, chunk_index, total_chunks,
// paragraph_type, heading_level, page_number. `keys` is the room for the whole object.
Meta chunk_metadata_head(size_t keys, std::string_view source, const modes::office97::builders::ParagraphRecord& record,
                         uint64_t chunk_index, uint64_t total_chunks);

// The thirteen metadata keys of a record, every key present (null when the record has no value).
Meta chunk_metadata(std::string_view source, const modes::office97::builders::ParagraphRecord& record, uint64_t chunk_index,
                    uint64_t total_chunks);

ChunkList records_to_chunks(std::string_view source, std::vector<modes::office97::builders::ParagraphRecord> records);
// Appends the records' chunks numbered from `first_index` (added to each record's own index), each
// with "total_chunks" `total`: the text chunks that follow a call's picture chunks.
void append_record_chunks(ChunkList& out, std::string_view source, std::vector<modes::office97::builders::ParagraphRecord> records,
                          uint64_t first_index, uint64_t total);


// The metadata of a record's chunk from (source, record, chunk index, total chunks).
using RecordMetadata = std::function<Meta(std::string_view, const modes::office97::builders::ParagraphRecord&, uint64_t, uint64_t)>;

// A picture call's result: the builder run over the paragraphs (its failure fails the call), then
// the "image" chunks of `images` placed by `key`, then the records' chunks, every chunk with
// "total_chunks" the count of both, and the distinct pictures.
Result<ChunksWithImages> pictures_then_records(const Builder& builder, std::vector<DocParagraph> paragraphs,
                                               std::string_view source,
                                               const std::vector<odraw::PlacedPicture>& images,
                                               odraw::PositionKey key, const RecordMetadata& metadata);

}  // namespace brevora::modes::office97
