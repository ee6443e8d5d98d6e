/*
 * Turns the raw bytes of a compound file into lists of sector numbers, refusing damaged input with
 * an error text instead of reading out of bounds. parse_header comes first, since its sector_shift
 * sets the sector size that SectorFile calculates with. read_fat then gathers the numbers of the
 * FAT sectors and loads those into one flat table. walk_chain follows links through such a table,
 * or through that of another store, one unit at a time. Results go to the caller's output
 * arguments and nothing is kept between calls.
 */
#include "codecs/ole2/sectors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace brevora::ole2::detail {

namespace {

constexpr unsigned char SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

const char* marker_name(uint32_t v) {
    switch (v) {
        case FREE_SECT: return "a free-sector";
        case FAT_SECT: return "a FAT-sector";
        case DIF_SECT: return "a DIFAT-sector";
        // Takes in END_OF_CHAIN too, which can arrive here from the list of FAT sectors; both
        // chain loops test for it before they ask for a name.
        default: return "a reserved";
    }
}

// One bit per unit of a chain's store, so a loop is caught at its first repeated unit.
class Visited {
public:
    // Rounds up to whole 64-bit words: 64 units take one word, 65 take two. Zero units give no
    // words at all, so callers must check a number against the unit count before marking it.
    explicit Visited(uint64_t units) : bits_((units + 63) / 64, 0) {}
    // True when `n` was already marked; marks it.
    bool test_and_set(uint64_t n) {
        uint64_t& w = bits_[n / 64];
        const uint64_t bit = uint64_t{1} << (n % 64);
        const bool was = (w & bit) != 0;
        w |= bit;
        return was;
    }

private:
    std::vector<uint64_t> bits_;
};

}  // namespace

uint64_t SectorFile::sector_count() const {
    const uint64_t size = sector_size();
    // Also keeps the unsigned subtraction below from wrapping when the file is shorter than one
    // sector.
    if (bytes.size() <= size) return 0;
    // Takes off the header sector and rounds up. With 512-byte sectors, 1300 bytes leave 788, and
    // (788 + 511) >> 9 gives 2: one full sector and one of 276 bytes.
    return (bytes.size() - size + size - 1) >> shift;
}

const unsigned char* SectorFile::at(uint32_t n, uint32_t offset, uint32_t len) const {
    // Widened to 64 bits before the addition, as 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and
    // point at the header.
    const uint64_t start = ((uint64_t{n} + 1) << shift) + offset;
    // The start is compared first so that the subtraction cannot wrap. A last sector that is cut
    // short counts in sector_count(), yet asking for the whole of it gives null.
    if (start > bytes.size() || len > bytes.size() - start) return nullptr;
    return reinterpret_cast<const unsigned char*>(bytes.data()) + start;
}

std::string parse_header(std::string_view bytes, Header& h) {
    // This one check covers every fixed offset below: the last DIFAT entry is read at 76 + 4 * 108
    // = 508 and ends exactly at byte 512.
    if (bytes.size() < HEADER_BYTES)
        return fmt::format("file too short for a compound-file header ({} bytes)", bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::memcmp(p, SIGNATURE, sizeof SIGNATURE) != 0) return "not a compound file (bad signature)";
    // Fields are stored as they are read, so after an error `h` holds a mix of new and earlier
    // values.
    h.major_version = le16(p + 26);
    if (h.major_version != 3 && h.major_version != 4)
        return fmt::format("unsupported compound-file version {}", h.major_version);
    if (le16(p + 28) != 0xFFFE) return fmt::format("bad byte-order mark 0x{:04X}", le16(p + 28));
    h.sector_shift = le16(p + 30);
    // Version 3 files have 512-byte sectors, version 4 files 4096-byte ones.
    const uint32_t expected_shift = h.major_version == 3 ? 9 : 12;
    if (h.sector_shift != expected_shift)
        return fmt::format("sector shift {} does not fit version {}", h.sector_shift, h.major_version);
    // A shift of 6 means mini sectors of 64 bytes, the size fixed in MINI_SECTOR_BYTES.
    if (le16(p + 32) != 6) return fmt::format("unsupported mini sector shift {}", le16(p + 32));
    h.fat_sectors = le32(p + 44);
    h.dir_start = le32(p + 48);
    const uint32_t cutoff = le32(p + 56);
    if (cutoff != MINI_STREAM_CUTOFF) return fmt::format("unsupported mini stream cutoff {}", cutoff);
    h.minifat_start = le32(p + 60);
    h.difat_start = le32(p + 68);
    h.difat_sectors = le32(p + 72);
    for (size_t i = 0; i < HEADER_DIFAT_ENTRIES; ++i) h.difat[i] = le32(p + 76 + 4 * i);
    return {};
}

std::string read_fat(const SectorFile& file, const Header& h, std::vector<uint32_t>& fat) {
    const uint64_t sectors = file.sector_count();
    // The count is checked before anything is sized from it.
    if (h.fat_sectors > sectors)
        return fmt::format("header counts {} FAT sectors but the file holds {} sectors", h.fat_sectors, sectors);
    if (h.fat_sectors == 0) return "header counts no FAT sectors";

    std::vector<uint32_t> fat_ids;
    fat_ids.reserve(h.fat_sectors);
    // Stops at the header's count, so unused slots are not looked at. The numbers gathered here
    // and from the chain are checked only when their sectors are loaded.
    for (size_t i = 0; i < HEADER_DIFAT_ENTRIES && fat_ids.size() < h.fat_sectors; ++i)
        fat_ids.push_back(h.difat[i]);

    // The rest comes from the DIFAT chain: each of its sectors lists (size / 4 - 1) FAT sectors and
    // ends with the number of the next DIFAT sector.
    const uint32_t per_sector = file.sector_size() / 4 - 1;
    Visited visited(sectors);
    uint32_t dif = h.difat_start;
    uint32_t walked = 0;
    // Skipped when the header's 109 entries are enough; the start and count of the DIFAT chain are
    // then not examined.
    while (fat_ids.size() < h.fat_sectors) {
        const size_t missing = h.fat_sectors - fat_ids.size();
        if (dif == END_OF_CHAIN || dif == FREE_SECT)
            return fmt::format("DIFAT chain ends after {} sectors with {} FAT sectors still to list", walked,
                               missing);
        if (dif > MAX_REG_SECT) return fmt::format("DIFAT chain meets {} marker", marker_name(dif));
        if (dif >= sectors) return fmt::format("DIFAT sector {} lies past the end of the file", dif);
        // Must follow the range check, because the bit set has room only for numbers below
        // `sectors`.
        if (visited.test_and_set(dif)) return fmt::format("DIFAT sector {} is met twice (chain loop)", dif);
        // Tested before the sector is read, so a header that counts no DIFAT sectors fails here as
        // soon as the chain is needed.
        if (walked == h.difat_sectors)
            return fmt::format("DIFAT chain is longer than its count of {} sectors", h.difat_sectors);
        const unsigned char* s = file.at(dif, 0, file.sector_size());
        if (!s) return fmt::format("DIFAT sector {} lies past the end of the file", dif);
        for (uint32_t i = 0; i < per_sector && fat_ids.size() < h.fat_sectors; ++i) fat_ids.push_back(le32(s + 4 * i));
        dif = le32(s + 4 * per_sector);
        ++walked;
    }

    const uint32_t per_fat = file.sector_size() / 4;
    // Entry n describes sector n, so FAT sectors must be laid down in list order. With 128 entries
    // in each, the link of sector 300 is entry 44 of FAT sector 2. The earlier check of the count
    // keeps this table to about the size of the file.
    fat.assign(static_cast<size_t>(h.fat_sectors) * per_fat, FREE_SECT);
    for (size_t k = 0; k < fat_ids.size(); ++k) {
        const uint32_t id = fat_ids[k];
        const unsigned char* s = id <= MAX_REG_SECT ? file.at(id, 0, file.sector_size()) : nullptr;
        if (!s) {
            if (id > MAX_REG_SECT) return fmt::format("FAT sector {} of the DIFAT is {} marker", k, marker_name(id));
            return fmt::format("FAT sector {} lies past the end of the file", id);
        }
        uint32_t* out = fat.data() + k * per_fat;
        for (uint32_t i = 0; i < per_fat; ++i) out[i] = le32(s + 4 * i);
    }
    return {};
}

std::string walk_chain(const ChainStore& store, uint32_t start, uint64_t needed, std::string_view what,
                       std::vector<uint32_t>& out) {
    const std::vector<uint32_t>& links = store.links;
    const uint64_t units = store.units;
    const std::string_view unit_name = store.unit_name;
    out.clear();
    // Returns before `start` is looked at, so an empty stream may carry any start number.
    if (needed == 0) return {};
    // Checked before reserving: a chain can never take more units than its store has.
    if (needed != UNTIL_END && needed > units)
        return fmt::format("{} needs {} {}s but only {} exist", what, needed, unit_name, units);
    if (needed != UNTIL_END) out.reserve(needed);
    Visited visited(units);
    uint32_t n = start;
    // With UNTIL_END this bound is never reached in practice; the walk ends at the end marker or
    // at an error, and the loop check limits it to `units` steps.
    while (out.size() < needed) {
        // Comes before the marker test below, since END_OF_CHAIN is itself above MAX_REG_SECT.
        if (n == END_OF_CHAIN) {
            if (needed == UNTIL_END) return {};
            return fmt::format("{} chain ends after {} of {} {}s", what, out.size(), needed, unit_name);
        }
        if (n > MAX_REG_SECT)
            return fmt::format("{} chain meets {} marker after {} {}s", what, marker_name(n), out.size(), unit_name);
        if (n >= units)
            return fmt::format("{} {} {} lies past the end of the {}", what, unit_name, n,
                               unit_name == "sector" ? "file" : "mini stream");
        if (visited.test_and_set(n)) return fmt::format("{} {} {} is met twice (chain loop)", what, unit_name, n);
        // The table may have fewer entries than the store has units, so the index needs its own
        // check.
        if (n >= links.size()) return fmt::format("{} {} {} has no allocation-table entry", what, unit_name, n);
        const uint32_t next = links[n];
        // The link is checked before its unit is taken, even for the last one needed. With links
        // {1, END_OF_CHAIN} and start 0, two needed units give {0, 1}, while three fail after 2 of
        // 3.
        if (next > MAX_REG_SECT && next != END_OF_CHAIN)
            return fmt::format("{} {} {} is marked as {} in the allocation table", what, unit_name, n,
                               marker_name(next));
        out.push_back(n);
        n = next;
    }
    return {};
}

}  // namespace brevora::ole2::detail
