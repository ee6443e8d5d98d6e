/*
 * Finds a package's main part and the content type declared for a part, so that a reader can tell
 * when it was handed another kind of document. Each call reads its listing from the archive again
 * and keeps nothing. is_foreign_main_part builds on declared_content_type and takes a missing
 * answer as no objection.
 */
#include "codecs/opc/content_types.h"

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "codecs/opc/rels.h"
#include "codecs/xml_reader.h"

namespace brevora::opc {

namespace {

// Uses the first well-formed attribute of that exact name. A missing attribute and an empty value
// both give an empty string.
std::string attribute_text(const xml::Event& ev, std::string_view name) {
    for (const xml::Attribute& a : ev.attributes())
        if (a.ok() && a.name == name) return encoding::decode_attr_value(a.value);
    return {};
}

}  // namespace

std::optional<std::string> office_document_part(zip::Archive& archive) {
    auto text = archive.read_text("_rels/.rels", limits::OPC_PACKAGE_PART_MAX_BYTES);
    if (!text) return std::nullopt;
    std::optional<std::string> found;
    for_each_relationship(*text, [&](const Relationship& r) {
        // Visiting goes on after a match, so this test is what makes the first one win.
        if (found || !r.type || !r.target) return;
        if (r.target_mode && ascii_lower(*r.target_mode) == "external") return;
        if (!r.type->ends_with("/relationships/officeDocument")) return;
        std::string_view t = *r.target;
        while (!t.empty() && t.front() == '/') t.remove_prefix(1);
        found = std::string(t);
    }, RepeatedAttribute::Last, limits::OPC_PACKAGE_RELATIONSHIPS_MAX);
    return found;
}

std::optional<std::string> declared_content_type(zip::Archive& archive, std::string_view part) {
    auto text = archive.read_text("[Content_Types].xml", limits::OPC_PACKAGE_PART_MAX_BYTES);
    if (!text) return std::nullopt;
    // Override names carry a leading "/", so "xl/Workbook.xml" is compared as "/xl/workbook.xml".
    const std::string name = ascii_lower("/" + std::string(part));
    const size_t dot = name.rfind('.');
    // A dot counts only in the last segment: "/a.b/c" has no extension, and no Default can then
    // apply.
    const std::string extension = dot == std::string::npos || name.find('/', dot) != std::string::npos
                                      ? std::string()
                                      : name.substr(dot + 1);
    std::optional<std::string> by_default;
    xml::Reader reader(*text);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        const std::string_view local = xml::local_name(ev.name);
        // An Override answers at once, while a Default is held until the end because an Override
        // may still follow it. If the reader stops on an error, the Default found so far is
        // returned.
        if (local == "Override" && ascii_lower(attribute_text(ev, "PartName")) == name)
            return ascii_lower(attribute_text(ev, "ContentType"));
        if (local == "Default" && !by_default && !extension.empty() &&
            ascii_lower(attribute_text(ev, "Extension")) == extension)
            by_default = ascii_lower(attribute_text(ev, "ContentType"));
    }
    return by_default;
}

bool is_foreign_main_part(zip::Archive& archive, std::string_view part,
                          std::initializer_list<std::string_view> own_kinds) {
    const std::optional<std::string> type = declared_content_type(archive, part);
    if (!type || !type->ends_with("main+xml")) return false;
    for (std::string_view kind : own_kinds)
        if (type->find(kind) != std::string::npos) return false;
    return true;
}

}  // namespace brevora::opc
