// The code maps of composite fonts without a ToUnicode map: the predefined CMaps that split a
// string into codes and turn them into CIDs, and the character collections that turn CIDs into
// Unicode (Adobe's Japan1, GB1, CNS1 and Korea1).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/pdf/fonts/cmap.h"

namespace brevora::pdf::cjk {

struct Code {
    uint32_t value = 0;
    uint8_t length = 1;  // bytes taken from the string
};

// A composite font's Encoding: Identity (two-byte codes that are CIDs), a Unicode CMap (the codes
// are UTF-16 units, UCS-2 or with surrogate pairs), a table of byte codes to CIDs, or a CMap the
// font embeds (its own codespace and CIDs).
struct CMap {
    enum class Kind : uint8_t { Identity, Ucs2, Utf16, Table, Embedded };
    Kind kind = Kind::Identity;
    int8_t table = -1;       // index of the predefined table
    int8_t collection = -1;  // the collection its CIDs belong to; -1 for Identity
    bool vertical = false;   // glyphs advance down the page
    std::shared_ptr<const cmap::CidMap> embedded;  // for Kind::Embedded

    // The code that starts at `at` (below the string's size) and how many bytes it takes.
    Code next(std::string_view bytes, size_t at) const;
    // The CID of a code from `next` (for a Unicode CMap, the collection's least CID showing its
    // character); 0 (.notdef) for a code the map lacks.
    uint32_t cid(Code code) const;
    // The text of a code of a Unicode CMap; empty for the other kinds and for a lone surrogate.
    std::string unicode(Code code) const;
};

// The predefined CMap of that name (vertical forms map codes as the horizontal ones); none for
// names that are not predefined.
std::optional<CMap> predefined(std::string_view name);

// The collection of a CIDSystemInfo Ordering (Japan1, GB1, CNS1, Korea1); -1 for any other.
int8_t collection_of(std::string_view ordering);

// The text of a CID of a collection; empty when the collection has none for it.
std::string cid_text(int8_t collection, uint32_t cid);

}  // namespace brevora::pdf::cjk
