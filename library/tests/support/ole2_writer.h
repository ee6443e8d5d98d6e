// Test-only compound-file writer: builds well-formed files in memory from storages and streams,
// and tells where every structure landed so a test can then break one field at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brevora::testing {

// The shape of every storage's sibling tree.
enum class TreeShape {
    Balanced,       // a binary search tree with the middle name at the top
    SortedChain,    // each entry's right sibling is the next name
    ReversedChain,  // each entry's right sibling is the previous name: mis-sorted
};

struct BuiltFile {
    std::string bytes;
    uint32_t sector_size = 512;
    std::vector<uint32_t> fat_sectors, difat_sectors, dir_sectors, minifat_sectors, mini_stream_sectors;
    std::map<std::string, uint32_t> entry_id;      // by path; "/" is 0
    std::map<std::string, uint32_t> start_sector;  // by stream path (mini sectors for small streams)

    size_t sector_offset(uint32_t n) const { return (size_t{n} + 1) * sector_size; }
    size_t fat_entry_offset(uint32_t n) const;
    size_t minifat_entry_offset(uint32_t n) const;
    size_t dir_entry_offset(uint32_t id) const;
    size_t entry_offset(const std::string& path) const { return dir_entry_offset(entry_id.at(path)); }

    void put16(size_t off, uint16_t v);
    void put32(size_t off, uint32_t v);
    void put64(size_t off, uint64_t v);
    void set_fat(uint32_t n, uint32_t v) { put32(fat_entry_offset(n), v); }
    void set_minifat(uint32_t n, uint32_t v) { put32(minifat_entry_offset(n), v); }
    // Directory entry fields by path.
    void set_left(const std::string& p, uint32_t v) { put32(entry_offset(p) + 68, v); }
    void set_right(const std::string& p, uint32_t v) { put32(entry_offset(p) + 72, v); }
    void set_child(const std::string& p, uint32_t v) { put32(entry_offset(p) + 76, v); }
    void set_start(const std::string& p, uint32_t v) { put32(entry_offset(p) + 116, v); }
    void set_size(const std::string& p, uint64_t v) { put64(entry_offset(p) + 120, v); }
};

class Ole2Writer {
public:
    explicit Ole2Writer(uint16_t version = 3) : version_(version) {}

    // Parents that do not exist yet are added as storages. Names are UTF-8; "/" separates them.
    Ole2Writer& storage(const std::string& path);
    Ole2Writer& stream(const std::string& path, std::string data);

    Ole2Writer& shape(TreeShape s) {
        shape_ = s;
        return *this;
    }
    // Writes at least this many FAT sectors (the surplus all free), to reach the DIFAT chain
    // without a file of megabytes.
    Ole2Writer& min_fat_sectors(uint32_t n) {
        min_fat_ = n;
        return *this;
    }

    BuiltFile build() const;

private:
    struct Node {
        std::string path, name;
        bool storage = false;
        std::string data;
        std::vector<size_t> children;
    };
    size_t ensure(const std::string& path, bool storage);

    uint16_t version_;
    TreeShape shape_ = TreeShape::Balanced;
    uint32_t min_fat_ = 0;
    std::vector<Node> nodes_{Node{"/", "Root Entry", true, {}, {}}};
    std::map<std::string, size_t> by_path_{{"/", 0}};  // index into nodes_, so big layouts stay fast
};

// A filled pattern of `n` bytes that differs at every offset of a small stream and every sector.
std::string pattern_bytes(size_t n, unsigned seed = 1);

}  // namespace brevora::testing
