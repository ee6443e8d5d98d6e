// A metadata object built key by key in the order the records show them.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "json.h"

namespace brevora::modes {

class MetaObject {
public:
    explicit MetaObject(size_t keys) : json_(Json::value_t::object) { json_.get_ref<Json::object_t&>().reserve(keys); }

    // Keys are added once each; a repeated key would keep its first place.
    MetaObject& add(std::string_view key, Json value) {
        json_.get_ref<Json::object_t&>().emplace(key, std::move(value));
        return *this;
    }

    Json take() && { return std::move(json_); }

private:
    Json json_;
};

}  // namespace brevora::modes
