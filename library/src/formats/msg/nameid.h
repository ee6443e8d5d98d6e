// The named-property map of an Outlook message: property-set GUIDs and the entries that give a
// named property (set, numeric name) its identifier in the 0x8000 range. Read once per message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/msg/props.h"

namespace brevora::msg::nameid {

using Guid = std::array<unsigned char, 16>;  // as stored: the first three fields little-endian

struct NameIdEntry {
    uint32_t name_id = 0;
    uint16_t guid_index = 0;
    uint16_t property_id = 0;
    bool is_string = false;
};

struct NameIdMap {
    std::vector<Guid> guids;
    std::vector<NameIdEntry> entries;
};

// The map from the GUID and entry streams; a missing stream gives an empty list, and trailing
// partial records are ignored.
NameIdMap parse(extract::MsgFile& f);
NameIdMap parse_streams(std::string_view guid_stream, std::string_view entry_stream);

// The identifier of the numeric named property `name` in the property set `set`. GUID indexes 1
// and 2 (the two predefined sets) never match; index 3 is the first stored GUID.
std::optional<uint16_t> lookup(const NameIdMap& map, const Guid& set, uint32_t name);

// {00062002-0000-0000-C000-000000000046} (appointments) and {00062003-...} (tasks).
inline constexpr Guid PSETID_APPOINTMENT = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline constexpr Guid PSETID_TASK = {0x03, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

}  // namespace brevora::msg::nameid
