// Metadata values: JSON objects that keep their keys in insertion order.
#pragma once

#include <nlohmann/json.hpp>

namespace brevora {
using Json = nlohmann::ordered_json;
}
