// CMaps a font embeds, read from a lenient token walk: ToUnicode code maps (bfchar and bfrange
// sections), and a composite font's Encoding (codespace ranges, cidrange and cidchar sections).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brevora::pdf::cmap {

using CodeMap = std::unordered_map<uint32_t, std::string>;

// Codes above the font code cap are dropped; at most the cap of insertions are made.
CodeMap parse(std::string_view data);

// An embedded Encoding CMap: how a string splits into codes and the CID each code selects.
struct CidMap {
    struct Space {
        uint8_t length = 1;  // bytes of its codes, 1 to 4
        std::array<uint8_t, 4> lo{}, hi{};
    };
    std::vector<Space> spaces;  // as written
    // CIDs by code for one- and two-byte codes (0 where none is given; longer codes have none).
    std::array<uint16_t, 256> one{};
    std::vector<uint16_t> two;  // empty, or 65,536 entries
    std::string base;           // the CMap named by usecmap, empty for none
    bool vertical = false;      // WMode 1
    bool one_byte() const;      // every codespace range takes one byte
};

// Ranges beyond the insertion cap and codes of three or four bytes select no CID.
CidMap parse_cid_map(std::string_view data);

// Adds the UTF-16BE destination for `code` (U+0000 removed; nothing stored when empty).
void insert(CodeMap& map, uint32_t code, std::string_view utf16be);

}  // namespace brevora::pdf::cmap
