// Compound-file directory: the 128-byte entries, the name order, and the index of every storage's
// children built from the sibling trees. Internal to the OLE2 reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::ole2::detail {

inline constexpr uint32_t NO_ENTRY = 0xFFFFFFFF;
inline constexpr size_t DIR_ENTRY_BYTES = 128;

enum EntryType : uint8_t { TYPE_UNUSED = 0, TYPE_STORAGE = 1, TYPE_STREAM = 2, TYPE_ROOT = 5 };

struct DirEntry {
    std::u16string name;  // up to 31 code units, without the terminator
    std::u16string key;   // `name` upper-cased unit by unit: what lookups and sorting compare
    uint8_t type = TYPE_UNUSED;
    uint32_t left = NO_ENTRY, right = NO_ENTRY, child = NO_ENTRY;
    uint32_t start = 0;
    uint64_t size = 0;

    bool is_storage() const { return type == TYPE_STORAGE || type == TYPE_ROOT; }
};

// The key of a name: every UTF-16 code unit upper-cased on its own (simple case mapping;
// surrogates unchanged).
std::u16string name_key(std::u16string_view name);
// UTF-8 to UTF-16 code units (a malformed byte becomes U+FFFD), for path components.
std::u16string utf16_of(std::string_view utf8);
// UTF-16 code units to UTF-8 (an unpaired surrogate becomes U+FFFD), for names handed out.
std::string utf8_of(std::u16string_view name);
// The directory order of two keys: shorter first, then code unit by code unit.
bool key_less(std::u16string_view a, std::u16string_view b);

// Parses every entry of the directory stream. Version 3 files keep only the low 32 bits of a
// stream size. Fails when entry 0 is not the root storage.
std::string parse_entries(std::string_view dir, uint16_t major_version, std::vector<DirEntry>& out);

// The children of one storage, sorted by key (ties by entry number), or why they cannot be known.
struct StorageIndex {
    std::vector<uint32_t> children;
    std::string damage;  // empty when the storage's tree is sound
};

// Walks the tree from the root with explicit stacks, each entry claimed by the first storage that
// reaches it. `storage_of[e]` is the index into `storages` of storage entry e, or NO_ENTRY for
// streams and for entries no sound storage reaches.
void index_tree(const std::vector<DirEntry>& entries, std::vector<StorageIndex>& storages,
                std::vector<uint32_t>& storage_of);

}  // namespace brevora::ole2::detail
