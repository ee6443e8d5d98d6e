/*
 * Builds the metadata objects of HTML chunks in two shapes, one with a null heading path and one
 * with the real path and its level. Both embed a source-type document built anew on each call,
 * while the same content is also offered wrapped for records to share.
 */
#include "text/blocks/html/metadata.h"

namespace brevora::text::html {

namespace {

Json source_html() { return source_type_document("html"); }

}  // namespace

Meta html_metadata(const std::optional<std::string>& section_heading) {
    Meta m = Meta::object(5);
    m.add(MetaKey::section_heading, section_heading)
        .add(MetaKey::heading_path, nullptr)
        .add(MetaKey::footnotes_captions, std::vector<std::string>())
        .add(MetaKey::page_number, nullptr)
        .add(MetaKey::document_metadata, MetaValue(source_html()));
    return m;
}

SharedDocument html_document() { return share_document(source_html()); }

Meta html_metadata_with_path(const std::optional<std::string>& section_heading,
                             const std::vector<std::string>& heading_path, uint8_t section_level) {
    // Six matches the fields added below, one more than the plain form because of section_level;
    // keep both in step.
    Meta m = Meta::object(6);
    m.add(MetaKey::section_heading, section_heading)
        .add(MetaKey::heading_path, heading_path)
        .add(MetaKey::section_level, static_cast<uint64_t>(section_level))
        .add(MetaKey::footnotes_captions, std::vector<std::string>())
        .add(MetaKey::page_number, nullptr)
        .add(MetaKey::document_metadata, MetaValue(source_html()));
    return m;
}

}  // namespace brevora::text::html
