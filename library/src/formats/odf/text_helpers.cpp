// Text operations shared by the OpenDocument container, walk and tables.
#include "platform/encoding/entities.h"
#include "formats/odf/text.h"
#include "platform/unicode.h"

namespace brevora::odf::text {

namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    if (s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(s, pos, hit - pos);
        out.append(to);
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

}  // namespace

std::string decode_entities(std::string_view text) {
    std::string s(text);
    if (s.find('&') == std::string::npos) return s;
    replace_all(s, "&lt;", "<");
    replace_all(s, "&gt;", ">");
    replace_all(s, "&quot;", "\"");
    replace_all(s, "&apos;", "'");
    replace_all(s, "&amp;", "&");
    return s;
}

std::string collapse_ws(std::string_view text) { return unicode::collapse_white_space(text); }

std::optional<std::string> attr(const xml::Event& element, std::string_view name) {
    const std::string_view wanted = xml::local_name(name);
    for (const xml::Attribute& a : element.attributes()) {
        if (!a.ok()) continue;
        if (xml::local_name(a.name) == wanted) return entities::decode_attr_value(a.value);
    }
    return std::nullopt;
}

}  // namespace brevora::odf::text
