/*
 * Turns a tree of storages and streams into a compound file held in memory. storage() and stream()
 * only grow a node list; build() then sizes every structure, numbers the sectors in one fixed
 * order (FAT, DIFAT, directory, mini-FAT, mini stream, large streams) and writes the bytes. The
 * sizes must be settled before any sector is numbered, because the FAT also has to describe its
 * own sectors. The sector lists kept in BuiltFile drive both the writing and the offset helpers,
 * so a test patches the same places that build() filled.
 */
#include "ole2_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace brevora::testing {

namespace {

// NONE has the value of FREE but marks an absent link between directory entries, while the others
// are values in the sector tables.
constexpr uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATS = 0xFFFFFFFD, DIFS = 0xFFFFFFFC, NONE = 0xFFFFFFFF;

// Needs well-formed UTF-8: the lead byte alone gives the sequence length, and continuation bytes
// are not checked.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t n;
        if (b < 0x80) cp = b, n = 1;
        else if (b < 0xE0) cp = b & 0x1F, n = 2;
        else if (b < 0xF0) cp = b & 0x0F, n = 3;
        else cp = b & 0x07, n = 4;
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        // Beyond the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, giving 0xD83D
        // and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// ASCII upper case is enough to order the test names.
bool name_less(const std::u16string& a, const std::u16string& b) {
    // Length decides before any letter does, so "B" sorts ahead of "AA"; this is the sibling order
    // of compound files.
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
        if (x != y) return x < y;
    }
    return false;
}

// These writers store little-endian values over existing bytes and never grow the string, so the
// buffer must already have its full size.
void w16(std::string& b, size_t off, uint16_t v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>(v >> 8);
}
void w32(std::string& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void w64(std::string& b, size_t off, uint64_t v) {
    w32(b, off, static_cast<uint32_t>(v));
    w32(b, off + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

// The same seed gives the same bytes. The product is even, also after wrapping, so adding 1 makes
// the state odd; a zero state would stay zero through the xorshift steps.
std::string pattern_bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u * seed + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

// Entry n is counted across the whole FAT. With 512-byte sectors, 128 entries fit in each, so
// entry 130 is at byte 8 of the second FAT sector. An n past the last sector makes at() throw.
size_t BuiltFile::fat_entry_offset(uint32_t n) const {
    const uint32_t per = sector_size / 4;
    return sector_offset(fat_sectors.at(n / per)) + 4 * (n % per);
}
size_t BuiltFile::minifat_entry_offset(uint32_t n) const {
    const uint32_t per = sector_size / 4;
    return sector_offset(minifat_sectors.at(n / per)) + 4 * (n % per);
}
// Entries take 128 bytes, four to a 512-byte sector: id 5 is at byte 128 of the second directory
// sector.
size_t BuiltFile::dir_entry_offset(uint32_t id) const {
    const uint32_t per = sector_size / 128;
    return sector_offset(dir_sectors.at(id / per)) + 128 * (id % per);
}
void BuiltFile::put16(size_t off, uint16_t v) { w16(bytes, off, v); }
void BuiltFile::put32(size_t off, uint32_t v) { w32(bytes, off, v); }
void BuiltFile::put64(size_t off, uint64_t v) { w64(bytes, off, v); }

// Returns the node's index, adding missing parents first: "/a/b" asks for "/a", which asks for
// "/". Paths must start with "/", since the recursion ends only at a path already known. A known
// path keeps its original kind, whatever `storage` says.
size_t Ole2Writer::ensure(const std::string& path, bool storage) {
    if (auto it = by_path_.find(path); it != by_path_.end()) return it->second;
    const size_t slash = path.rfind('/');
    const std::string parent_path = slash == 0 ? "/" : path.substr(0, slash);
    // Held as an index, not a reference, because the push_back below can move the nodes.
    const size_t parent = ensure(parent_path, true);
    nodes_.push_back(Node{path, path.substr(slash + 1), storage, {}, {}});
    nodes_[parent].children.push_back(nodes_.size() - 1);
    by_path_.emplace(path, nodes_.size() - 1);
    return nodes_.size() - 1;
}

Ole2Writer& Ole2Writer::storage(const std::string& path) {
    ensure(path, true);
    return *this;
}

Ole2Writer& Ole2Writer::stream(const std::string& path, std::string data) {
    // A second call for the same path replaces the data and leaves the tree as it was.
    nodes_[ensure(path, false)].data = std::move(data);
    return *this;
}

BuiltFile Ole2Writer::build() const {
    BuiltFile f;
    f.sector_size = version_ == 3 ? 512 : 4096;
    const uint32_t ss = f.sector_size;
    const uint32_t per = ss / 4;

    // Mini stream and mini-FAT from the small streams; the big ones get regular chains.
    std::string mini;
    std::vector<uint32_t> minifat;
    // Empty streams are never given a sector, so their start stays END.
    std::vector<uint32_t> start(nodes_.size(), END);
    // Node 0 is the root, whose entry describes the mini stream itself, so the stream loops start
    // at 1.
    for (size_t i = 1; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        if (n.storage || n.data.empty() || n.data.size() >= 4096) continue;
        const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
        const uint32_t count = static_cast<uint32_t>((n.data.size() + 63) / 64);
        // Mini sectors of a stream are consecutive: 100 bytes as the first stream take sectors 0
        // and 1, with entries 1 and END.
        for (uint32_t k = 0; k < count; ++k) minifat.push_back(k + 1 < count ? first + k + 1 : END);
        mini += n.data;
        // Padding to whole 64-byte units keeps the division that finds the next stream's first
        // mini sector exact.
        mini.resize((first + count) * 64, '\0');
        start[i] = first;
    }
    // Sector counts are rounded up; the root entry alone makes this one at least 1.
    const uint32_t dir_count = static_cast<uint32_t>((nodes_.size() * 128 + ss - 1) / ss);
    const uint32_t minifat_count = static_cast<uint32_t>((minifat.size() * 4 + ss - 1) / ss);
    const uint32_t mini_count = static_cast<uint32_t>((mini.size() + ss - 1) / ss);
    uint32_t data_count = dir_count + minifat_count + mini_count;
    for (size_t i = 1; i < nodes_.size(); ++i)
        if (!nodes_[i].storage && nodes_[i].data.size() >= 4096)
            data_count += static_cast<uint32_t>((nodes_[i].data.size() + ss - 1) / ss);

    // The FAT needs entries for its own and the DIFAT's sectors, so its size is raised until
    // everything fits. With 128 entries per sector, 127 other sectors fit one FAT sector (1 +
    // 127), but 128 need two.
    uint32_t fat_count = std::max<uint32_t>(min_fat_, 1), difat_count = 0;
    for (;;) {
        // Rounds up over per - 1 because the last slot of a DIFAT sector links to the next. With
        // 512-byte sectors, 110 to 236 FAT sectors need one DIFAT sector and 237 need two.
        difat_count = fat_count > 109 ? (fat_count - 109 + per - 2) / (per - 1) : 0;
        if (uint64_t{fat_count} * per >= uint64_t{fat_count} + difat_count + data_count) break;
        ++fat_count;
    }
    const uint32_t total = fat_count + difat_count + data_count;
    std::vector<uint32_t> fat(size_t{fat_count} * per, FREE);
    uint32_t next = 0;
    // Numbers are handed out consecutively, so the order of the calls below is the file's layout,
    // and their counts must add up to `total`.
    auto take = [&](uint32_t count, std::vector<uint32_t>& ids) {
        for (uint32_t k = 0; k < count; ++k) ids.push_back(next++);
    };
    // Links each sector to the one after it and ends with END; an empty list changes nothing.
    auto chain = [&](const std::vector<uint32_t>& ids) {
        for (size_t k = 0; k < ids.size(); ++k) fat[ids[k]] = k + 1 < ids.size() ? ids[k + 1] : END;
    };
    take(fat_count, f.fat_sectors);
    // FAT and DIFAT sectors are located through the header and DIFAT, so they get markers instead
    // of chain links.
    for (uint32_t id : f.fat_sectors) fat[id] = FATS;
    take(difat_count, f.difat_sectors);
    for (uint32_t id : f.difat_sectors) fat[id] = DIFS;
    take(dir_count, f.dir_sectors);
    chain(f.dir_sectors);
    take(minifat_count, f.minifat_sectors);
    chain(f.minifat_sectors);
    take(mini_count, f.mini_stream_sectors);
    chain(f.mini_stream_sectors);
    for (size_t i = 1; i < nodes_.size(); ++i) {
        if (nodes_[i].storage || nodes_[i].data.size() < 4096) continue;
        std::vector<uint32_t> ids;
        take(static_cast<uint32_t>((nodes_[i].data.size() + ss - 1) / ss), ids);
        chain(ids);
        start[i] = ids.front();
    }

    std::string& b = f.bytes;
    // The extra sector is the header's: sector 0 starts one full sector into the file, as
    // sector_offset() assumes.
    b.assign((size_t{total} + 1) * ss, '\0');
    // Header.
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), sig, 8);
    w16(b, 24, 0x3E);
    w16(b, 26, version_);
    w16(b, 28, 0xFFFE);
    // Sizes are stored as powers of two: 9 for 512, 12 for 4096, and 6 below for the 64-byte mini
    // sectors.
    w16(b, 30, version_ == 3 ? 9 : 12);
    w16(b, 32, 6);
    w32(b, 40, version_ == 3 ? 0 : dir_count);
    w32(b, 44, fat_count);
    w32(b, 48, f.dir_sectors.front());
    // Must equal the limit used above to split small streams from large ones, or a reader would
    // follow the wrong table.
    w32(b, 56, 4096);
    w32(b, 60, minifat_count ? f.minifat_sectors.front() : END);
    w32(b, 64, minifat_count);
    w32(b, 68, difat_count ? f.difat_sectors.front() : END);
    w32(b, 72, difat_count);
    for (uint32_t i = 0; i < 109; ++i) w32(b, 76 + 4 * i, i < fat_count ? f.fat_sectors[i] : FREE);
    // DIFAT sectors: the FAT sectors past the header's 109, then the next DIFAT sector.
    for (uint32_t d = 0; d < difat_count; ++d) {
        const size_t off = f.sector_offset(f.difat_sectors[d]);
        for (uint32_t i = 0; i < per - 1; ++i) {
            // With 128 slots per sector, the second DIFAT sector starts at FAT sector 109 + 127 =
            // 236.
            const size_t k = 109 + size_t{d} * (per - 1) + i;
            w32(b, off + 4 * i, k < fat_count ? f.fat_sectors[k] : FREE);
        }
        w32(b, off + 4 * (per - 1), d + 1 < difat_count ? f.difat_sectors[d + 1] : END);
    }
    for (uint32_t k = 0; k < fat_count; ++k)
        for (uint32_t i = 0; i < per; ++i) w32(b, f.sector_offset(f.fat_sectors[k]) + 4 * i, fat[size_t{k} * per + i]);
    for (size_t k = 0; k < minifat.size(); ++k) w32(b, f.minifat_entry_offset(static_cast<uint32_t>(k)), minifat[k]);
    for (size_t k = 0; k < mini.size(); ++k) b[f.sector_offset(f.mini_stream_sectors[k / ss]) + k % ss] = mini[k];

    // Directory: entry i is node i; free entries fill the last sector.
    std::vector<uint32_t> left(nodes_.size(), NONE), right(nodes_.size(), NONE), child(nodes_.size(), NONE);
    // Names in UTF-16 made once: a sort of many siblings compares each name many times.
    std::vector<std::u16string> names16;
    names16.reserve(nodes_.size());
    for (const auto& n : nodes_) names16.push_back(utf16(n.name));
    for (size_t i = 0; i < nodes_.size(); ++i) {
        // Sorted as a copy, so the writer's own child order is untouched.
        std::vector<size_t> kids = nodes_[i].children;
        if (kids.empty()) continue;
        std::stable_sort(kids.begin(), kids.end(),
                         [&](size_t a, size_t c) { return name_less(names16[a], names16[c]); });
        if (shape_ == TreeShape::ReversedChain) std::reverse(kids.begin(), kids.end());
        // In a chain the storage points at the first name and left links stay NONE; reversing
        // beforehand is what makes the order wrong.
        if (shape_ != TreeShape::Balanced) {
            child[i] = static_cast<uint32_t>(kids.front());
            for (size_t k = 0; k + 1 < kids.size(); ++k) right[kids[k]] = static_cast<uint32_t>(kids[k + 1]);
            continue;
        }
        // Balanced: ranges split at their middle, with an explicit list of pending ranges.
        struct Range {
            size_t lo, hi;
            // Points into `child`, `left` or `right`, which are never resized, so it stays valid
            // while ranges wait.
            uint32_t* link;
        };
        std::vector<Range> todo{{0, kids.size(), &child[i]}};
        while (!todo.empty()) {
            Range r = todo.back();
            todo.pop_back();
            if (r.lo >= r.hi) continue;
            // For three names, the second becomes the parent and the ranges 0 to 1 and 2 to 3 hang
            // off it; an empty range leaves its link NONE.
            const size_t mid = (r.lo + r.hi) / 2;
            *r.link = static_cast<uint32_t>(kids[mid]);
            todo.push_back({r.lo, mid, &left[kids[mid]]});
            todo.push_back({mid + 1, r.hi, &right[kids[mid]]});
        }
    }
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        const size_t off = f.dir_entry_offset(static_cast<uint32_t>(i));
        const std::u16string& name = names16[i];
        // The 64-byte name field holds 32 units, one of them the terminator.
        if (name.size() > 31) throw std::invalid_argument("name too long: " + n.name);
        for (size_t k = 0; k < name.size(); ++k) w16(b, off + 2 * k, name[k]);
        // Counts bytes including the terminator: "Root Entry" gives 22.
        w16(b, off + 64, static_cast<uint16_t>((name.size() + 1) * 2));
        b[off + 66] = static_cast<char>(i == 0 ? 5 : n.storage ? 1 : 2);
        b[off + 67] = 1;  // black
        w32(b, off + 68, left[i]);
        w32(b, off + 72, right[i]);
        w32(b, off + 76, child[i]);
        if (i == 0) {
            // The root's start and size locate the mini stream.
            w32(b, off + 116, mini_count ? f.mini_stream_sectors.front() : END);
            w64(b, off + 120, mini.size());
        } else if (!n.storage) {
            // A mini sector number for small streams, a regular one for large; the size tells
            // which.
            w32(b, off + 116, start[i]);
            w64(b, off + 120, n.data.size());
            f.start_sector[n.path] = start[i];
            if (n.data.size() >= 4096)
                for (size_t k = 0; k < n.data.size(); ++k) {
                    // Regular chains were taken in order, so the sectors are consecutive.
                    b[f.sector_offset(start[i]) + k] = n.data[k];
                }
        }
        f.entry_id[n.path] = static_cast<uint32_t>(i);
    }
    for (size_t i = nodes_.size(); i < size_t{dir_count} * (ss / 128); ++i) {
        const size_t off = f.dir_entry_offset(static_cast<uint32_t>(i));
        // A zero link would name entry 0, the root, so free entries need NONE explicitly.
        w32(b, off + 68, NONE);
        w32(b, off + 72, NONE);
        w32(b, off + 76, NONE);
    }
    return f;
}

}  // namespace brevora::testing
