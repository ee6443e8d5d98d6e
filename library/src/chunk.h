// The output record of every chunker, pictures, and the chunk-to-be of the text-family builders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"

namespace brevora {

// A borrowed byte buffer (document bytes are read in place, never copied on entry).
using ByteView = std::string_view;

struct Chunk {
    std::string content;
    std::string content_type;
    Json metadata;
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

// The record kinds of the plain-text, Markdown and HTML builders; the name is the content type.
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
};

std::string_view record_kind_name(RecordKind kind);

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
    Json metadata;
    RecordKind kind = RecordKind::PlainParagraph;
};

using RecordList = std::vector<ChunkRecordInput>;

// Moves content and metadata into Chunks whose content type is the kind's name.
ChunkList records_to_chunks(RecordList records);

}  // namespace brevora
