#include "base/spare_metadata.h"

#include <array>
#include <cstddef>
#include <string>

#include "base/core_limits.h"
#include "runtime/budgets.h"
#include "runtime/kept_memory.h"

namespace brevora::spare_metadata {

namespace {

// Enough for the records of a small document; more would only hold memory.
constexpr size_t MAX_KEPT = runtime::budgets::KEPT_METADATA_OBJECTS;
constexpr size_t MAX_ENTRIES = 4;
constexpr size_t MAX_STRING_BYTES = 256;
// The most one kept object can hold: its entries, and a key and a string value of each at their
// largest (with the allocator's word beside each block).
constexpr size_t MAX_OBJECT_BYTES = MAX_ENTRIES * (sizeof(MetaEntry) + 2 * (MAX_STRING_BYTES + 1 + 16)) + 16;

struct Kept {
    std::array<Meta, MAX_KEPT> objects;
    size_t count = 0;
};

// In a holder its thread frees (see thread_exit.h for why this is no thread_local object), its
// room taken from the process's budget (kept_memory.h).
thread_local Kept* t_kept = nullptr;

bool flat_and_small(const Meta& metadata) {
    if (!metadata.is_object()) return false;
    const auto& items = metadata.entries();
    // The room counts, not the size alone (which it bounds): kept metadata keeps its room.
    if (items.empty() || items.capacity() > MAX_ENTRIES) return false;
    for (const MetaEntry& e : items) {
        if (e.name.capacity() > MAX_STRING_BYTES) return false;
        switch (e.value.type()) {
            case MetaValue::Type::texts:
                // An empty list holds no room: plain text's footnotes, on every record.
                if (e.value.get_if<std::vector<std::string>>()->capacity() != 0) return false;
                break;
            case MetaValue::Type::pair:
            case MetaValue::Type::tree:
            case MetaValue::Type::shared: return false;
            case MetaValue::Type::text:
                if (e.value.get_if<std::string>()->capacity() > MAX_STRING_BYTES) return false;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace

void keep(Meta& metadata) noexcept {
    if (!flat_and_small(metadata)) return;
    Kept* kept = runtime::kept_memory::store_for_thread<Kept, MAX_KEPT * MAX_OBJECT_BYTES>(t_kept);
    if (!kept || kept->count >= MAX_KEPT) return;
    kept->objects[kept->count++].swap(metadata);  // the slot held null, now left in `metadata`
}

Meta* detail::pop_kept() noexcept {
    Kept* kept = t_kept;
    if (!kept || kept->count == 0) return nullptr;
    return &kept->objects[--kept->count];
}

Meta take(std::initializer_list<std::string_view> keys) noexcept {
    Meta out;
    Meta* last = detail::pop_kept();
    if (!last) return out;
    const auto& items = last->entries();
    bool same = items.size() == keys.size();
    auto key = keys.begin();
    for (auto it = items.begin(); same && it != items.end(); ++it, ++key) same = it->key_name() == *key;
    if (same) out.swap(*last);  // the slot is left null
    else *last = Meta();              // dropped
    return out;
}

}  // namespace brevora::spare_metadata
