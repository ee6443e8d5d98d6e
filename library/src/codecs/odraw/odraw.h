// Office Drawing records (the picture store and shape properties of Word and PowerPoint 97-2003
// files): record trees, BLIP records turned into picture files, picture store entries (FBSE)
// resolved to their picture, and the pib values shapes name.
//
// Every operation reads only the slice it is given and never fails: where the data does not fit,
// the answer is "nothing". Only JPEG and PNG pictures come out; the other BLIP kinds (EMF, WMF,
// PICT, DIB, TIFF) are recognised and left out.
//
// A record is an 8-byte header (version in the low 4 bits and instance in the upper 12 bits of the
// first word, type, body length) and a body clipped to the enclosing range. Version 0xF marks a
// container whose body is a sequence of records. Containers are entered down to `MAX_DEPTH`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/core_limits.h"

namespace brevora::odraw {

inline constexpr size_t MAX_DEPTH = limits::ODRAW_MAX_DEPTH;

namespace rt {
inline constexpr uint16_t BSTORE = 0xF001;
inline constexpr uint16_t FBSE = 0xF007;
inline constexpr uint16_t OPT = 0xF00B;
inline constexpr uint16_t TERTIARY_OPT = 0xF122;
inline constexpr uint16_t BLIP_JPEG = 0xF01D;
inline constexpr uint16_t BLIP_PNG = 0xF01E;
inline constexpr uint16_t BLIP_JPEG_CMYK = 0xF02A;
}  // namespace rt

struct Header {
    uint16_t version = 0;
    uint16_t instance = 0;
    uint16_t record_type = 0;
    size_t body_start = 0;
    size_t body_end = 0;  // clipped to the range's end; the next sibling starts here
    bool is_container() const { return version == 0xF; }
};

// The record found by `find_record_at`.
using FoundRecord = Header;

// The header at `pos` of [.., end), or nothing when no whole header fits (`end` within `data`).
std::optional<Header> header_at(std::string_view data, size_t pos, size_t end);

// Calls `visit(header)` for each record of [start, end) in order; nothing when `end` lies past the
// slice. A record longer than the range is clipped to it.
template <typename Visit>
void for_each(std::string_view data, size_t start, size_t end, Visit&& visit) {
    if (end > data.size()) return;
    size_t pos = start;
    while (auto h = header_at(data, pos, end)) {
        visit(*h);
        if (h->body_end <= pos) break;
        pos = h->body_end;
    }
}

// EMF, WMF, PICT, JPEG, PNG, DIB, TIFF and CMYK JPEG BLIPs.
bool is_blip_type(uint16_t record_type);

// A picture decoded from a BLIP: a view of the picture file exactly as stored (from its first
// magic byte to the end of the BLIP body), borrowed from the slice it was decoded from, and its
// extension with the dot. Callers copy it only when they hand it out.
struct DecodedBlip {
    std::string_view bytes;
    const char* ext = "";
};

// The first record of `wanted` type in [start, end), depth first in reading order; containers
// below depth 32 are entered.
std::optional<FoundRecord> find_record_at(std::string_view data, size_t start, size_t end, uint16_t wanted,
                                          size_t depth);

// A JPEG or PNG BLIP's picture: after one UID (17 bytes in) or two (33), the order tried chosen by
// the instance, each candidate accepted only when its magic bytes match.
std::optional<DecodedBlip> decode_blip(uint16_t record_type, uint16_t instance, std::string_view body);

bool looks_like_png(std::string_view bytes);   // the 8-byte signature and at least one byte more
bool looks_like_jpeg(std::string_view bytes);  // FF D8, at least 3 bytes

// The BLIP an FBSE embeds after its name, else the one its foDelay names in the delay stream.
std::optional<DecodedBlip> decode_fbse_embedded(std::string_view fbse_body);
std::optional<DecodedBlip> decode_fbse_blip(std::string_view fbse_body, std::optional<std::string_view> delay);

// Appends every pib (property 0x104, flags ignored) of the OPT and tertiary OPT records in
// [start, end), in reading order, repetitions kept. OPTs are not entered.
void collect_pib_values_at(std::string_view data, size_t start, size_t end, std::vector<uint32_t>& out,
                           size_t depth);

}  // namespace brevora::odraw
