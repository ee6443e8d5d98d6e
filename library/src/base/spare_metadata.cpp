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
constexpr size_t MAX_OBJECT_BYTES =
    MAX_ENTRIES * (sizeof(Json::object_t::value_type) + 2 * (MAX_STRING_BYTES + 1 + 16)) + 16;

struct Kept {
    std::array<Json, MAX_KEPT> objects;
    size_t count = 0;
};

// In a holder its thread frees (see thread_exit.h for why this is no thread_local object), its
// room taken from the process's budget (kept_memory.h).
thread_local Kept* t_kept = nullptr;

bool flat_and_small(const Json& metadata) {
    if (!metadata.is_object()) return false;
    const auto& items = metadata.get_ref<const Json::object_t&>();
    // The room counts, not the size alone (which it bounds): a kept object keeps its room.
    if (items.empty() || items.capacity() > MAX_ENTRIES) return false;
    for (const auto& [key, value] : items) {
        if (key.capacity() > MAX_STRING_BYTES) return false;
        switch (value.type()) {
            case Json::value_t::object:
            case Json::value_t::array:
            case Json::value_t::binary: return false;
            case Json::value_t::string:
                if (value.get_ref<const std::string&>().capacity() > MAX_STRING_BYTES) return false;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace

void keep(Json& metadata) noexcept {
    if (!flat_and_small(metadata)) return;
    Kept* kept = runtime::kept_memory::store_for_thread<Kept, MAX_KEPT * MAX_OBJECT_BYTES>(t_kept);
    if (!kept || kept->count >= MAX_KEPT) return;
    kept->objects[kept->count++].swap(metadata);  // the slot held null, now left in `metadata`
}

Json* detail::pop_kept() noexcept {
    Kept* kept = t_kept;
    if (!kept || kept->count == 0) return nullptr;
    return &kept->objects[--kept->count];
}

Json take(std::initializer_list<std::string_view> keys) noexcept {
    Json out;
    Json* last = detail::pop_kept();
    if (!last) return out;
    const auto& items = last->get_ref<const Json::object_t&>();
    bool same = items.size() == keys.size();
    auto key = keys.begin();
    for (auto it = items.begin(); same && it != items.end(); ++it, ++key) same = it->first == *key;
    if (same) out.swap(*last);  // the slot is left null
    else *last = nullptr;        // dropped
    return out;
}

}  // namespace brevora::spare_metadata
