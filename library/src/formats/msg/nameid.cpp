/*
 * Decodes the two tables behind named properties and resolves a property set plus a numeric name
 * to the identifier this message uses for it. parse fetches the raw streams, parse_streams turns
 * them into fixed-size records, and lookup searches the result linearly. The position of a GUID in
 * its table matters, because entries refer to it by index.
 */
#include "formats/msg/nameid.h"

#include <algorithm>

namespace brevora::msg::nameid {

namespace {

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended when shifted and
// combined.
unsigned byte_at(std::string_view d, size_t at) { return static_cast<unsigned char>(d[at]); }

}  // namespace

NameIdMap parse_streams(std::string_view guid_stream, std::string_view entry_stream) {
    NameIdMap map;
    map.guids.resize(guid_stream.size() / 16);
    for (size_t k = 0; k < map.guids.size(); ++k)
        std::copy_n(reinterpret_cast<const unsigned char*>(guid_stream.data()) + 16 * k, 16, map.guids[k].begin());
    map.entries.resize(entry_stream.size() / 8);
    for (size_t k = 0; k < map.entries.size(); ++k) {
        const size_t at = 8 * k;
        NameIdEntry& e = map.entries[k];
        // Example: bytes 02 81 00 00 06 00 05 00 give name 0x8102; the word 6 has its low bit
        // clear, so the name is numeric with GUID index 3, and the last two bytes give identifier
        // 0x8005.
        e.name_id = byte_at(entry_stream, at) | byte_at(entry_stream, at + 1) << 8 |
                    byte_at(entry_stream, at + 2) << 16 | static_cast<uint32_t>(byte_at(entry_stream, at + 3)) << 24;
        const unsigned word = byte_at(entry_stream, at + 4) | byte_at(entry_stream, at + 5) << 8;
        e.guid_index = static_cast<uint16_t>(word >> 1);
        e.is_string = (word & 1u) != 0;
        e.property_id =
            static_cast<uint16_t>(0x8000u + (byte_at(entry_stream, at + 6) | byte_at(entry_stream, at + 7) << 8));
    }
    return map;
}

NameIdMap parse(extract::MsgFile& f) {
    auto guids = extract::read_stream(f, "/__nameid_version1.0/__substg1.0_00020102");
    auto entries = extract::read_stream(f, "/__nameid_version1.0/__substg1.0_00030102");
    // The views need the two strings alive only during this call, since the map copies what it
    // keeps.
    return parse_streams(guids ? std::string_view(*guids) : std::string_view(),
                         entries ? std::string_view(*entries) : std::string_view());
}

std::optional<uint16_t> lookup(const NameIdMap& map, const Guid& set, uint32_t name) {
    auto g = std::find(map.guids.begin(), map.guids.end(), set);
    if (g == map.guids.end()) return std::nullopt;
    const auto position = static_cast<size_t>(g - map.guids.begin());
    // Index 3 becomes position 0. Indexes 1 and 2 wrap to 65534 and 65535 in 16 bits instead of
    // going negative.
    for (const NameIdEntry& e : map.entries)
        if (!e.is_string && e.name_id == name && size_t{static_cast<uint16_t>(e.guid_index - 3)} == position)
            return e.property_id;
    return std::nullopt;
}

}  // namespace brevora::msg::nameid
