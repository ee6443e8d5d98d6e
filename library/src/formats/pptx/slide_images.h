// The pictures the slides show, for the picture chunkers: picture elements and slide
// backgrounds found through each slide's relationships, read, named by content and listed once
// per name, with one occurrence record per picture shown.
//
// This scan and the Markdown parser (markdown/slide_parse.h) read pictures differently on purpose:
//
//   | What              | here                                        | Markdown parser                          |
//   |-------------------|---------------------------------------------|------------------------------------------|
//   | relationships     | scanned as text, "/image" anywhere          | XML, Type ending in "/image"             |
//   | alt text          | first cNvPr: descr, else a non-generic name | last non-empty descr or name, collapsed  |
//   | generic names     | picture, image, graphic, content placeholder | picture, image, graphic, chart           |
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/chunk.h"
#include "formats/pptx/archive.h"
#include "formats/pptx/picture_store.h"

namespace brevora::pptx {

struct SlideImageInfo {
    std::string image_name;
    std::optional<std::string> alt_text;
    uint64_t slide_number = 0;
};

// (relationship id, alt text) of each picture element and background picture, in document order.
using PictureRefs = std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>;

// Every picture occurrence of the slides in order; the pictures go into `pictures` once per name.
// Nothing fails: what cannot be found, read or named is passed over.
std::vector<SlideImageInfo> collect_all_slide_images(Package& pkg, const SlideList& slides, PictureStore& pictures);

// Relationship id -> resolved part of the entries of the slide's relationship text that mention
// "/image"; empty when the part is missing, unreadable or not UTF-8.
std::unordered_map<std::string, std::string> parse_slide_image_rids(Package& pkg, std::string_view slide_part);

// The picture references of a slide part; an XML error keeps those found before it. Of an
// alternate-content block one branch is read.
PictureRefs extract_slide_pic_rids(ByteView slide_xml);

// The first "embed" attribute (local name) as written, trimmed; none when absent or empty.
std::optional<std::string> blip_embed_rid(const xml::Attributes& attributes);

// A relationship entry's attribute: decoded, trimmed; none when missing or empty.
std::optional<std::string> extract_attr(std::string_view entry, std::string_view name);

// One "image" chunk per occurrence: content the picture name; metadata slide_number, image_name,
// alt_text (null when none) and document_metadata.
ChunkList picture_chunks(const std::vector<SlideImageInfo>& infos, uint64_t total_slides);

}  // namespace brevora::pptx
