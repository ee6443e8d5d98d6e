// The pictures a Word or PowerPoint 97-2003 reader found, named and placed, and the returned list
// built from them. Each picture stays a view of the stream it was decoded from until it is handed
// out, so many uses of one stored picture cost one name and one copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/chunk.h"
#include "codecs/odraw/odraw.h"

namespace brevora::odraw {

// One picture (Word) or one use of a picture (PowerPoint): the 0-based paragraph or slide it
// belongs to when known, its content-derived name, and its bytes borrowed from a stream.
struct PlacedPicture {
    std::optional<size_t> position;
    std::string name;
    std::string_view bytes;
};

// Names decoded pictures: once per distinct span (equal copies compared, not hashed again), and only while the picture bytes of the call
// stay within max(OFFICE_PICTURE_BYTES_FLOOR, OFFICE_PICTURE_BYTES_PER_INPUT_BYTE x input).
class PictureNamer {
public:
    explicit PictureNamer(size_t input_size);
    // The picture's name, or nothing once the budget is spent.
    std::optional<std::string> name(const DecodedBlip& blip);

private:
    struct SpanHash {
        size_t operator()(const std::pair<const char*, size_t>& s) const {
            return std::hash<const char*>()(s.first) ^ (s.second * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<std::pair<const char*, size_t>, std::string, SpanHash> names_;
    // Spans named so far by size: a copy of a picture in another stream (a store entry beside its
    // inline PICF) takes the name by comparison instead of a second hash.
    std::unordered_map<size_t, std::vector<std::pair<std::string_view, std::string>>> by_size_;
    uint64_t remaining_;
};

// The pictures in order, the first of each name, each with a copy of its bytes.
ImageList unique_images(const std::vector<PlacedPicture>& pictures);

// Where a picture chunk writes its position: Word pictures as "paragraph_index" (the 0-based unit,
// "page_number" null), PowerPoint picture uses as "page_number" (the 1-based slide).
enum class PositionKey { ParagraphIndex, PageNumber };

// One "image" chunk per picture, in order, numbered from 0, each with "total_chunks" `total`.
ChunkList picture_chunks(std::string_view source, const std::vector<PlacedPicture>& pictures, uint64_t total,
                         PositionKey key);

// A picture reference paragraph's text: "![](name)".
std::string picture_reference(std::string_view name);

}  // namespace brevora::odraw
