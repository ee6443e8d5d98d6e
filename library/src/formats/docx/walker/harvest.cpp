/*
 * Picks single values out of an element's attributes while the walker reads its events. The
 * harvest functions clean each value with attr_text and treat a blank one as absent, so a caller
 * gets usable text or nothing. first_attr hands back the raw value instead, and its callers trim
 * or decode it themselves.
 */
#include "formats/docx/walker/harvest.h"

#include "base/ascii.h"
#include "formats/docx/xml_text.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace brevora::docx {

std::string attr_text(std::string_view raw) {
    if (encoding::is_valid_utf8(raw)) return std::string(unicode::trim(raw));
    std::string decoded = encoding::decode_utf8_lossy(raw);
    // trim returns a view into `decoded`, so the text is copied out before that local goes away.
    return std::string(unicode::trim(decoded));
}

namespace {

std::optional<std::string> first_non_empty(const xml::Event& ev, std::string_view local) {
    for (const xml::Attribute& a : ev.attributes()) {
        if (!a.ok() || !qname_eq(a.name, local)) continue;
        std::string v = attr_text(a.value);
        // A blank match does not end the search; a later attribute with the same local name can
        // still supply the value.
        if (!v.empty()) return v;
    }
    return std::nullopt;
}

bool generated_name(const std::string& name) {
    const std::string lower = ascii_lower(name);
    // The trailing space is part of the prefix: "Picture 3" counts as generated, "Pictures of
    // Rome" does not.
    for (std::string_view p : {"picture ", "image ", "graphic ", "chart "})
        if (lower.compare(0, p.size(), p) == 0) return true;
    return false;
}

}  // namespace

// A present but empty attribute gives an empty view, not nullopt, so callers can tell it from a
// missing one.
std::optional<std::string_view> first_attr(const xml::Event& ev, std::string_view local) {
    for (const xml::Attribute& a : ev.attributes())
        if (a.ok() && qname_eq(a.name, local)) return a.value;
    return std::nullopt;
}

std::optional<std::string> harvest_note_id(const xml::Event& ev) { return first_non_empty(ev, "id"); }

std::optional<std::string> harvest_blip_embed(const xml::Event& ev) { return first_non_empty(ev, "embed"); }

std::optional<std::string> harvest_image_alt(const xml::Event& ev) {
    std::optional<std::string> descr, title, name;
    for (const xml::Attribute& a : ev.attributes()) {
        if (!a.ok()) continue;
        const bool is_descr = qname_eq(a.name, "descr"), is_title = qname_eq(a.name, "title");
        const bool is_name = qname_eq(a.name, "name");
        if (!is_descr && !is_title && !is_name) continue;
        std::string v = attr_text(a.value);
        if (v.empty()) continue;
        // One pass keeps the first usable value of each kind, so the order of the attributes does
        // not decide which kind wins.
        if (is_descr && !descr) descr = std::move(v);
        else if (is_title && !title) title = std::move(v);
        else if (is_name && !name && !generated_name(v)) name = std::move(v);
    }
    if (descr) return descr;
    if (title) return title;
    return name;
}

}  // namespace brevora::docx
