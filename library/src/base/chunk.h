// The output record of every chunker, pictures, and the chunk-to-be that every family builds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_view.h"
#include "base/metadata.h"

namespace brevora {

// The "document_metadata" value that every chunk of a call shares, held once. A chunk whose
// metadata holds null at "document_metadata" and has `document` set stands for the metadata with
// that value in the entry's place: building, moving and converting a chunk then never copies the
// document's tree (an EPUB's table of contents, an e-mail's headers).
using SharedDocument = std::shared_ptr<const Json>;

struct Chunk {
    std::string content;
    std::string content_type;
    Meta metadata;
    SharedDocument document = nullptr;
};

struct NamedImage {
    std::string name;   // file name with its extension
    std::string bytes;  // the picture file as stored in the document
    bool operator==(const NamedImage&) const = default;
};

using ChunkList = std::vector<Chunk>;
using ImageList = std::vector<NamedImage>;

struct ChunksWithImages {
    ChunkList chunks;
    ImageList images;
};

struct MarkdownWithImages {
    std::string markdown;
    ImageList images;
};

// The record kinds of every chunker; the name is the content type.
enum class RecordKind : uint8_t {
    PlainParagraph = 0,
    Heading = 1,
    BulletList = 2,
    Table = 3,
    CodeBlock = 4,
    LongSingleParagraph = 5,
    ShortDisconnectedParagraph = 6,
    Semantic = 7,
    Section = 8,
    SlidingWindow = 9,
    Sentence = 10,
    PageAware = 11,
    RowDocument = 12,
    RowGroup = 13,
    RowWindow = 14,
    SemanticGroup = 15,
    Sheet = 16,
    SheetRegion = 17,
    TableRegion = 18,
    MixedContent = 19,
    FootnoteCaption = 20,
    Image = 21,
    HeaderFooter = 22,
};

std::string_view record_kind_name(RecordKind kind);

// Empties every chunk (text and metadata) and the list itself without allocating.
inline void release_chunks(ChunkList& chunks) noexcept { chunks.clear(); }

inline bool is_prose_kind(RecordKind k) {
    return k == RecordKind::PlainParagraph || k == RecordKind::LongSingleParagraph ||
           k == RecordKind::ShortDisconnectedParagraph;
}

// Prose class of a record built by a structural builder: under 90 bytes short, 901 and more long.
inline RecordKind prose_class(size_t byte_len) {
    if (byte_len < 90) return RecordKind::ShortDisconnectedParagraph;
    if (byte_len >= 901) return RecordKind::LongSingleParagraph;
    return RecordKind::PlainParagraph;
}

struct ChunkRecordInput {
    std::string content;
    Meta metadata;
    RecordKind kind = RecordKind::PlainParagraph;
    SharedDocument document = nullptr;  // as in Chunk
};

// Makes the shared document of a call. Its last owner frees the tree without allocating, so that
// dropping a result stays safe when memory is exhausted.
SharedDocument share_document(Json value);

// Puts the shared document at the "document_metadata" entry of an object (in its place, or
// appended) and refers the record to it. Anything but an object is left alone.
void set_document(Meta& metadata, SharedDocument& document_of_record, const SharedDocument& document);
template <typename R>
void set_document(R& record, const SharedDocument& document) {
    set_document(record.metadata, record.document, document);
}

// The metadata with the shared document written out in its place: for tests and checks that
// compare whole metadata trees. Costs a copy; the conversion to Python never needs it.
Json resolved_metadata(const Meta& metadata, const SharedDocument& document);
template <typename R>
auto resolved_metadata(const R& record) -> decltype(resolved_metadata(record.metadata, record.document)) {
    return resolved_metadata(record.metadata, record.document);
}

// One Chunk a record, in order: `to_chunk` moves a record's parts into its Chunk.
template <typename Records, typename ToChunk>
ChunkList chunks_of(Records& records, ToChunk to_chunk) {
    ChunkList out;
    out.reserve(records.size());
    for (auto& r : records) out.push_back(to_chunk(r));
    return out;
}

using RecordList = std::vector<ChunkRecordInput>;

// Moves content and metadata into Chunks whose content type is the kind's name.
ChunkList records_to_chunks(RecordList records);

}  // namespace brevora
