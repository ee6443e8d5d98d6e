/*
 * Holds the attribute lookup and the field filter that the presentation's XML readers share.
 */
#include "formats/pptx/xml_walk.h"

#include "base/ascii.h"
#include "codecs/unicode.h"

namespace brevora::pptx::xml_walk {

std::optional<std::string> attr_value(const xml::Attributes& attributes, std::string_view name) {
    auto raw = xml::attribute_value(attributes, name);
    if (!raw) return std::nullopt;
    auto value = xml::unescape(*raw);
    if (!value) return std::nullopt;
    return std::string(unicode::trim(*value));
}

bool drops_field(const xml::Attributes& attributes, PartKind kind) {
    // A slide keeps all its fields, so its attributes need no look.
    if (kind != PartKind::NotesPage) return false;
    for (const xml::Attribute& a : attributes) {
        if (!a.ok() || !a.name.ends_with("type")) continue;
        const std::string t = ascii_lower(encoding::decode_utf8_lossy(a.value));
        // Dates are matched by prefix because their types are numbered, as in "datetime1".
        if (t == "ftr" || t == "slidenum" || t.starts_with("datetime")) return true;
    }
    return false;
}

}  // namespace brevora::pptx::xml_walk
