#include "text/blocks/html/metadata.h"

namespace brevora::text::html {

namespace {
Json source_html() {
    Json d(Json::value_t::object);
    static_cast<Json::object_t::Container&>(d.get_ref<Json::object_t&>()).emplace_back("source_type", Json("html"));
    return d;
}

// Metadata objects are made once per record: their key lists are sized once and filled without
// the duplicate search of operator[] (every key below is added once).
Json::object_t::Container& keys_of(Json& m, size_t n) {
    auto& keys = static_cast<Json::object_t::Container&>(m.get_ref<Json::object_t&>());
    keys.reserve(n);
    return keys;
}
Json heading_or_null(const std::optional<std::string>& h) { return h ? Json(*h) : Json(nullptr); }
}  // namespace

Json html_metadata(const std::optional<std::string>& section_heading) {
    Json m(Json::value_t::object);
    auto& keys = keys_of(m, 5);
    keys.emplace_back("section_heading", heading_or_null(section_heading));
    keys.emplace_back("heading_path", Json(nullptr));
    keys.emplace_back("footnotes_captions", Json(Json::value_t::array));
    keys.emplace_back("page_number", Json(nullptr));
    keys.emplace_back("document_metadata", source_html());
    return m;
}

SharedDocument html_document() { return share_document(source_html()); }

Json html_metadata_with_path(const std::optional<std::string>& section_heading,
                             const std::vector<std::string>& heading_path, uint8_t section_level) {
    Json m(Json::value_t::object);
    auto& keys = keys_of(m, 6);
    keys.emplace_back("section_heading", heading_or_null(section_heading));
    keys.emplace_back("heading_path", Json(heading_path));
    keys.emplace_back("section_level", Json(static_cast<uint64_t>(section_level)));
    keys.emplace_back("footnotes_captions", Json(Json::value_t::array));
    keys.emplace_back("page_number", Json(nullptr));
    keys.emplace_back("document_metadata", source_html());
    return m;
}

}  // namespace brevora::text::html
