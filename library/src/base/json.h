// Metadata values: JSON objects that keep their keys in insertion order.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace brevora {
using Json = nlohmann::ordered_json;

// A text, or null when absent.
inline Json json_optional(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
// An array of texts, possibly empty.
inline Json json_strings(const std::vector<std::string>& items) {
    Json a = Json::array();
    for (const auto& s : items) a.push_back(s);
    return a;
}
}  // namespace brevora
