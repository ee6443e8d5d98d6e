// Metadata values: JSON objects that keep their keys in insertion order.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {
using Json = nlohmann::ordered_json;

// A text, or null when absent.
inline Json json_optional(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
// The document metadata of a source that records nothing but its type: {"source_type": type}.
inline Json source_type_document(std::string_view type) {
    Json doc(Json::value_t::object);
    doc.get_ref<Json::object_t&>().emplace_back(std::string("source_type"), Json(type));
    return doc;
}
// An array of texts, possibly empty.
inline Json json_strings(const std::vector<std::string>& items) {
    Json a = Json::array();
    for (const auto& s : items) a.push_back(s);
    return a;
}
// Sets `key` as operator[] would (in place when present, else appended), with one search; the
// caller reserves room when it adds several keys to many objects.
void put_key(Json::object_t& object, std::string_view key, Json&& value);

// Empties a JSON value's tree, keeping its type; allocates nothing.
void release_tree(Json& value) noexcept;
}  // namespace brevora

// The library frees a nested value through a scratch stack that it allocates, from a destructor
// that may not throw: out of memory, freeing metadata would end the process. Our values are freed
// by json.cpp's teardown instead, which allocates nothing. Every file that uses Json includes this
// header, so the replacement is seen before any value is destroyed.
template <>
void nlohmann::ordered_json::json_value::destroy(nlohmann::detail::value_t t);
