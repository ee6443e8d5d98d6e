/*
 * Builds the JSON metadata that goes with HTML records and keeps the stack of headings a position
 * lies under; both builders write the same keys, with null or an empty array as placeholders, and
 * the path variant adds the level.
 */
#include "formats/html/metadata.h"

namespace brevora::html::common {

namespace {
Json source_html() {
    Json d = Json::object();
    d["source_type"] = "html";
    return d;
}
Json heading_or_null(const std::optional<std::string>& h) { return h ? Json(*h) : Json(nullptr); }
}  // namespace

void update_heading_stack(HeadingStack& stack, uint8_t level, std::string title) {
    // A heading replaces those of its own level or deeper: with levels 1, 2 and 3 stacked, a new 2
    // leaves 1, 2, so levels stay strictly rising.
    std::erase_if(stack, [level](const auto& entry) { return entry.first >= level; });
    stack.emplace_back(level, std::move(title));
}

Json html_metadata(const std::optional<std::string>& section_heading) {
    Json m = Json::object();
    m["section_heading"] = heading_or_null(section_heading);
    m["heading_path"] = nullptr;
    m["footnotes_captions"] = Json::array();
    m["page_number"] = nullptr;
    m["document_metadata"] = source_html();
    return m;
}

Json html_metadata_with_path(const std::optional<std::string>& section_heading,
                             const std::vector<std::string>& heading_path, uint8_t section_level) {
    Json m = Json::object();
    m["section_heading"] = heading_or_null(section_heading);
    m["heading_path"] = heading_path;
    m["section_level"] = static_cast<uint64_t>(section_level);
    m["footnotes_captions"] = Json::array();
    m["page_number"] = nullptr;
    m["document_metadata"] = source_html();
    return m;
}

}  // namespace brevora::html::common
