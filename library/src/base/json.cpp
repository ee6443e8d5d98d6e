#include "base/json.h"

#include <memory>
#include <type_traits>

namespace brevora {
namespace {

static_assert(std::is_same_v<Json::allocator_type, std::allocator<Json>>,
              "the teardown frees the containers with the standard allocator");

bool open(const Json& j) { return j.is_structured() && !j.empty(); }

Json& value_of(Json& j) { return j; }
Json& value_of(Json::object_t::value_type& entry) { return entry.second; }

void pop(Json& j) {
    if (j.is_array()) j.get_ref<Json::array_t&>().pop_back();
    else j.get_ref<Json::object_t&>().pop_back();
}

// Empties a container from the leaves up: only leaves and empty containers are ever dropped, and
// dropping those allocates nothing. No recursion, no allocation; a node is revisited once per
// container emptied below it, so the cost is the size plus the containers times the depth.
template <typename Container>
void empty_from_leaves(Container& items) noexcept {
    while (!items.empty()) {
        Json& top = value_of(items.back());
        if (!open(top)) {
            items.pop_back();
            continue;
        }
        Json* node = &top;
        for (;;) {
            while (open(node->back())) node = &node->back();
            do pop(*node);
            while (!node->empty() && !open(node->back()));
            if (node->empty()) break;  // its parent is not known: start again from the top
        }
    }
}

template <typename T>
void free_one(T* p) noexcept {
    std::allocator<T> alloc;
    std::allocator_traits<std::allocator<T>>::destroy(alloc, p);
    std::allocator_traits<std::allocator<T>>::deallocate(alloc, p, 1);
}

}  // namespace

void put_key(Json::object_t& object, std::string_view key, Json&& value) {
    for (auto& [k, v] : object) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    static_cast<Json::object_t::Container&>(object).emplace_back(std::string(key), std::move(value));
}

}  // namespace brevora

template <>
void nlohmann::ordered_json::json_value::destroy(nlohmann::detail::value_t t) {
    switch (t) {
        case value_t::object:
            if (object) {
                brevora::empty_from_leaves(*object);
                brevora::free_one(object);
            }
            break;
        case value_t::array:
            if (array) {
                brevora::empty_from_leaves(*array);
                brevora::free_one(array);
            }
            break;
        case value_t::string:
            if (string) brevora::free_one(string);
            break;
        case value_t::binary:
            if (binary) brevora::free_one(binary);
            break;
        default:
            break;
    }
}

namespace brevora {

void release_tree(Json& value) noexcept {
    // Clearing destroys the children, which allocates nothing (the teardown above).
    if (value.is_array()) value.get_ref<Json::array_t&>().clear();
    else if (value.is_object()) value.get_ref<Json::object_t&>().clear();
}

}  // namespace brevora
