// Word 97-2003 pictures: the JPEG and PNG pictures of a document, each with the text unit that
// holds it, and the chunks of a call with pictures.
//
// Two places hold pictures. An inline picture's character run carries sprmCPicLocation (0x6A03),
// the offset of a PICF in the Data stream after whose header Office Drawing records hold the
// picture. The picture store (the BStore in the table stream's drawing data) holds every picture,
// floating ones included, inline or in the WordDocument stream. Inline pictures come first, by the
// unit that holds them (the unit index of the main text: paragraph and cell marks before the
// picture's character); then the store pictures not already met, without a unit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "formats/doc/container.h"
#include "modes/office97/modes.h"
#include "codecs/odraw/pictures.h"
#include "base/result.h"

namespace brevora::doc::images {

using modes::office97::Builder;

using DocImage = odraw::PlacedPicture;

// The pictures with the streams their bytes are borrowed from.
struct DocImages {
    std::vector<DocImage> images;
    std::unique_ptr<std::string> word_document, table, data;
};

// ChunkError texts: the compound file, WordDocument stream, FIB or table stream cannot be read. A
// missing or unreadable Data stream, broken tables and undecodable pictures only leave pictures out.
Result<DocImages> extract_doc_images_bytes(std::string_view bytes);

// The first JPEG or PNG in the records of [start, end): BLIPs, the BLIP an FBSE embeds, and
// containers entered below depth 32. Each header visited takes one step of `steps` when given;
// with none left the search ends.
std::optional<odraw::DecodedBlip> find_blip_in_records_at(std::string_view data, size_t start, size_t end,
                                                          size_t depth, uint64_t* steps = nullptr);

// One picture chunk per picture, then the builder's records numbered after them. Parse errors:
// the document cannot be loaded.
Result<ChunksWithImages> chunk_with_images_impl_bytes(const Builder& builder, std::string_view bytes,
                                                      std::string_view source);

}  // namespace brevora::doc::images
