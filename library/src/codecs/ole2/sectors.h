// Compound-file sector layer: the header, the sector allocation tables (FAT from the DIFAT, and the
// mini-FAT) and the checked walk along a chain of sectors. Internal to the OLE2 reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::ole2::detail {

// Sector numbers above MAX_REG_SECT are markers, never sectors.
inline constexpr uint32_t MAX_REG_SECT = 0xFFFFFFFA;
inline constexpr uint32_t DIF_SECT = 0xFFFFFFFC;
inline constexpr uint32_t FAT_SECT = 0xFFFFFFFD;
inline constexpr uint32_t END_OF_CHAIN = 0xFFFFFFFE;
inline constexpr uint32_t FREE_SECT = 0xFFFFFFFF;

inline constexpr size_t HEADER_BYTES = 512;
inline constexpr size_t HEADER_DIFAT_ENTRIES = 109;
inline constexpr uint32_t MINI_SECTOR_BYTES = 64;
inline constexpr uint32_t MINI_STREAM_CUTOFF = 4096;

inline uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

struct Header {
    uint16_t major_version = 0;
    uint32_t sector_shift = 0;   // 9 (512 bytes) or 12 (4096 bytes)
    uint32_t fat_sectors = 0;
    uint32_t dir_start = 0;
    uint32_t minifat_start = 0;
    uint32_t difat_start = 0;
    uint32_t difat_sectors = 0;
    uint32_t difat[HEADER_DIFAT_ENTRIES] = {};
};

// The file seen as numbered sectors: sector n starts at (n + 1) << shift, after the header sector.
struct SectorFile {
    std::string_view bytes;
    uint32_t shift = 9;

    uint32_t sector_size() const { return uint32_t{1} << shift; }
    // Sectors that start inside the file (the last may be cut short).
    uint64_t sector_count() const;
    // The `len` bytes at `offset` of sector `n` when they lie inside the file, else null.
    const unsigned char* at(uint32_t n, uint32_t offset, uint32_t len) const;
};

// Empty on success, else the error text.
std::string parse_header(std::string_view bytes, Header& out);

// Reads the DIFAT (the header's entries, then its chain, checked against its count and the file)
// and the FAT sectors it lists into `fat`. Empty on success, else the error text.
std::string read_fat(const SectorFile& file, const Header& header, std::vector<uint32_t>& fat);

// A chain walk over `units` units (sectors, or mini sectors) linked by `links`. From `start`,
// collects unit numbers into `out`: exactly `needed` of them when `needed` is given (a chain that
// ends sooner is an error; links past the last needed unit are not followed), else up to the end
// marker. Every unit taken must be a unit of the store, met once, and linked onward by its table
// entry to a unit or the end marker (never a free or reserved marker). `what` names the chain in
// errors ("stream", "directory", "mini stream"). Empty on success, else the error text.
inline constexpr uint64_t UNTIL_END = UINT64_MAX;
struct ChainStore {
    const std::vector<uint32_t>& links;
    uint64_t units;
    std::string_view unit_name;  // "sector" or "mini sector"
};
std::string walk_chain(const ChainStore& store, uint32_t start, uint64_t needed, std::string_view what,
                       std::vector<uint32_t>& out);

}  // namespace brevora::ole2::detail
