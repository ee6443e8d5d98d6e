// A JSON object built key by key in the order the records show them: the nested objects a
// chunk's metadata holds (a document's facts, a list of notes or headings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"

namespace brevora::modes {

class MetaObject {
public:
    explicit MetaObject(size_t keys) : json_(Json::value_t::object) { json_.get_ref<Json::object_t&>().reserve(keys); }

    // Keys are the builder's own literals, each added once, so they are appended without the
    // duplicate search of Json::operator[].
    template <class V>
    MetaObject& add(std::string_view key, V&& value) {
        auto& object = json_.get_ref<Json::object_t&>();
        static_cast<Json::object_t::Container&>(object).emplace_back(std::string(key), Json(std::forward<V>(value)));
        return *this;
    }

    Json take() && { return std::move(json_); }

private:
    Json json_;
};

}  // namespace brevora::modes
