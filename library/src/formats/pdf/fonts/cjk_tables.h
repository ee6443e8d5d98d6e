// Fixed data of the CJK code maps, generated at build time by tools/gen_cjk_tables.py from Adobe's
// CMap resources: each character collection's CID-to-Unicode table and the predefined CMaps that
// encode text as bytes (Shift-JIS, EUC, GBK, Big Five, UHC ...) with their code-to-CID ranges.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace brevora::pdf::cjk_tables {

// CIDs first .. first+count-1: when bit 31 of `start` is set, characters counting up from its low
// bits; otherwise the pool's values from index `start` (0: no character, 0xFFFF: see the side list).
struct UnicodeSegment {
    uint16_t first;
    uint16_t count;
    uint32_t start;
};

// A CID whose text is beyond the BMP or more than one character: `length` bytes of UTF-8 at
// `offset` in the collection's side text.
struct SideText {
    uint16_t cid;
    uint16_t length;
    uint32_t offset;
};

struct Collection {
    const char* ordering;                     // Japan1, GB1, CNS1, Korea1
    std::span<const UnicodeSegment> segments;  // sorted by first CID, disjoint
    std::span<const uint16_t> pool;
    std::span<const SideText> side;  // sorted by CID
    std::string_view side_text;
};

// `length`-byte codes first .. first+last_offset read as CIDs counting up from `cid`.
struct CidRange {
    uint32_t first;
    uint16_t cid;
    uint8_t length;
    uint8_t last_offset;
};

// Codes of `length` bytes whose every byte lies between the same byte of `lo` and `hi`.
struct CodeSpace {
    uint8_t length;
    std::array<uint8_t, 4> lo, hi;
};

struct PredefinedCMap {
    const char* name;
    uint8_t collection;  // index into COLLECTIONS
    int8_t base;         // index into CMAPS of the CMap this one differs from, -1 for none
    std::span<const CodeSpace> space;
    std::span<const CidRange> ranges;  // sorted by (length, first), disjoint
};

extern const std::array<Collection, 4> COLLECTIONS;
extern const std::array<PredefinedCMap, 22> CMAPS;

}  // namespace brevora::pdf::cjk_tables
