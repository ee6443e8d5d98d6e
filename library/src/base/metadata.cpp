/*
 * Holds metadata as typed values under enumerated keys and converts it to and from JSON. A JSON
 * object is split by entries_of, which moves each value through storage_of into a typed form that
 * fits; to_json rebuilds the object in entry order. Names absent from the key table go under
 * MetaKey::named with their own text beside them. Anything else but null stays whole in other_,
 * and object_ tells to_json which of the two to write.
 */
#include "base/metadata.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/json.h"

namespace brevora {

namespace {

// Entry i names the key whose enum value is i; the casts between index and MetaKey below depend on
// that order.
constexpr std::array<std::string_view, META_KEY_COUNT> KEY_NAMES = {
#define BREVORA_META_KEY_NAME(name) std::string_view(#name),
    BREVORA_META_KEYS(BREVORA_META_KEY_NAME)
#undef BREVORA_META_KEY_NAME
};

// The names in byte order, for a binary search: builders that still write JSON objects have each
// of their keys looked up, for every chunk.
constexpr auto SORTED_KEYS = [] {
    std::array<std::pair<std::string_view, MetaKey>, META_KEY_COUNT> sorted{};
    for (size_t i = 0; i < META_KEY_COUNT; ++i) sorted[i] = {KEY_NAMES[i], static_cast<MetaKey>(i)};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}();

// A JSON array of two unsigned numbers reads back as a pair; any other shape stays a tree.
bool is_pair(const Json& j) {
    // The type test comes first, since indexing needs an array. A number held as signed fails even
    // when positive: Json(3) made from an int is number_integer, so a list of those stays a tree.
    return j.is_array() && j.size() == 2 && j[0].is_number_unsigned() && j[1].is_number_unsigned();
}

// True for an empty array as well, so the caller tests for emptiness first.
bool all_texts(const Json& j) {
    return std::all_of(j.begin(), j.end(), [](const Json& item) { return item.is_string(); });
}

// Moves texts out of j, so callers hand over a value they can lose. Signed and unsigned numbers
// stay apart, which lets to_json give back the same number type.
template <typename J>
MetaValue::Storage storage_of(J&& j) {
    switch (j.type()) {
        case Json::value_t::null: return nullptr;
        case Json::value_t::boolean: return j.template get<bool>();
        case Json::value_t::number_unsigned: return j.template get<uint64_t>();
        case Json::value_t::number_integer: return j.template get<int64_t>();
        case Json::value_t::number_float: return j.template get<double>();
        case Json::value_t::string: return std::move(j.template get_ref<Json::string_t&>());
        // [3, 7] read from JSON text becomes MetaPair{3, 7} and ["a", "b"] a vector of two texts,
        // while [1, "a"] and [] stay trees.
        case Json::value_t::array:
            // Only a list with texts in it: an empty one keeps its JSON shape either way.
            if (is_pair(j)) return MetaPair{j[0].template get<uint64_t>(), j[1].template get<uint64_t>()};
            if (!j.empty() && all_texts(j)) {
                std::vector<std::string> items;
                items.reserve(j.size());
                for (auto& item : j) items.push_back(std::move(item.template get_ref<Json::string_t&>()));
                return items;
            }
            return MetaTree(std::forward<J>(j));
        default: return MetaTree(std::forward<J>(j));
    }
}

template <typename J>
void entries_of(J&& j, std::vector<MetaEntry>& out) {
    auto& items = j.template get_ref<Json::object_t&>();
    out.reserve(items.size());
    for (auto& [name, value] : items) {
        MetaKey key = meta_key_of(name);
        out.push_back(MetaEntry{key, MetaValue(std::move(value)), key == MetaKey::named ? name : std::string()});
    }
}

}  // namespace

const std::string& MetaName::str() const noexcept {
    static const std::string none;
    return name_ ? *name_ : none;
}

std::string_view meta_key_name(MetaKey key) noexcept {
    auto i = static_cast<size_t>(key);
    return i < KEY_NAMES.size() ? KEY_NAMES[i] : std::string_view();
}

MetaKey meta_key_of(std::string_view name) noexcept {
    auto it = std::lower_bound(SORTED_KEYS.begin(), SORTED_KEYS.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    // lower_bound stops at the first name not less than the one sought, which may be a different
    // name or the end.
    return it != SORTED_KEYS.end() && it->first == name ? it->second : MetaKey::named;
}

MetaTree::MetaTree(Json value) : tree_(new Json(std::move(value))) {}
MetaTree::MetaTree(const MetaTree& other) : tree_(other.tree_ ? new Json(*other.tree_) : nullptr) {}
MetaTree& MetaTree::operator=(const MetaTree& other) {
    // The copy is complete before the old tree is given up, so a failed allocation leaves this one
    // unchanged.
    if (this != &other) *this = MetaTree(other);
    return *this;
}
void MetaTree::assign(MetaTree&& other) noexcept {
    // Without this test, free() would delete the very tree about to be taken.
    if (this == &other) return;
    free();
    tree_ = std::exchange(other.tree_, nullptr);
}
void MetaTree::free() noexcept {
    delete tree_;  // the tree's teardown allocates nothing (json.h)
    tree_ = nullptr;
}

MetaValue::MetaValue(const Json& j) : v_(storage_of(Json(j))) {}
MetaValue::MetaValue(Json&& j) : v_(storage_of(std::move(j))) {}

void MetaValue::assign_text(std::string_view s) {
    if (auto* text = std::get_if<std::string>(&v_)) text->assign(s);
    else v_ = std::string(s);
}

void MetaValue::assign_text(const std::optional<std::string>& s) {
    if (s) assign_text(std::string_view(*s));
    else if (!is_null()) v_ = nullptr;
}

Json MetaValue::to_json() const {
    struct ToJson {
        Json operator()(std::nullptr_t) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(uint64_t u) const { return u; }
        Json operator()(int64_t i) const { return i; }
        Json operator()(double d) const { return d; }
        Json operator()(const std::string& s) const { return s; }
        Json operator()(const std::vector<std::string>& items) const { return json_strings(items); }
        Json operator()(const MetaPair& p) const { return Json::array({p.first, p.second}); }
        Json operator()(const MetaTree& t) const { return t ? t.get() : Json(); }
        Json operator()(const SharedMetaValue& v) const { return v->to_json(); }
    };
    return std::visit(ToJson{}, v_);
}

Meta Meta::object(size_t keys) {
    Meta m;
    m.object_ = true;
    m.entries_.reserve(keys);
    return m;
}

Meta::Meta(const Json& j) : Meta(Json(j)) {}

Meta::Meta(Json&& j) {
    if (j.is_object()) {
        object_ = true;
        entries_of(std::move(j), entries_);
    } else if (!j.is_null()) {
        other_ = MetaTree(std::move(j));
    }
}

const Json* Meta::other() const noexcept { return other_ ? &other_.get() : nullptr; }

// to_json passes over the entries while object_ is false, so the flag has to be set for them to be
// written.
void Meta::become_object() noexcept {
    other_ = MetaTree();
    object_ = true;
}

void Meta::set(MetaKey key, MetaValue value) {
    if (MetaValue* v = find(key)) *v = std::move(value);
    else add(key, std::move(value));
}

// Unlisted names all share MetaKey::named, so looking that key up gives the first such entry
// whatever its name; the lookup by name tells them apart.
MetaValue* Meta::find(MetaKey key) noexcept {
    for (auto& e : entries_)
        if (e.key == key) return &e.value;
    return nullptr;
}

const MetaValue* Meta::find(MetaKey key) const noexcept { return const_cast<Meta*>(this)->find(key); }

const MetaValue* Meta::find(std::string_view name) const noexcept {
    for (const auto& e : entries_)
        if (e.key_name() == name) return &e.value;
    return nullptr;
}

Json Meta::to_json() const {
    if (!object_) return other_ ? other_.get() : Json();
    Json out(Json::value_t::object);
    // Appending to the underlying vector skips the search for an existing key that the ordered
    // map's own emplace makes; a name held twice would be written twice.
    auto& items = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    items.reserve(entries_.size());
    for (const auto& e : entries_) items.emplace_back(std::string(e.key_name()), e.value.to_json());
    return out;
}

Meta::operator Json() const { return to_json(); }

std::string Meta::dump() const { return to_json().dump(); }

const Json Meta::operator[](std::string_view name) const {
    const MetaValue* v = find(name);
    return v ? v->to_json() : Json();
}

// The whole tree is built so that the library's own at() decides, throwing when the name is
// missing or this is no object.
const Json Meta::at(std::string_view name) const { return to_json().at(std::string(name)); }

const Json Meta::value(std::string_view name, const Json& fallback) const {
    const MetaValue* v = find(name);
    return v ? v->to_json() : fallback;
}

const Json Meta::back() const { return entries_.empty() ? Json() : entries_.back().value.to_json(); }

// Compared as JSON, so the stored form of a value does not matter, but key order does:
// {"a":1,"b":2} differs from {"b":2,"a":1}.
bool Meta::operator==(const Meta& other) const { return to_json() == other.to_json(); }

bool Meta::operator==(const Json& other) const { return to_json() == other; }

// object_ stays as it was, so a cleared object still writes {}.
void Meta::clear() noexcept { entries_.clear(); }

}  // namespace brevora
