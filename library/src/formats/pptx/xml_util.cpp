#include "formats/pptx/xml_util.h"

#include "platform/unicode.h"

namespace brevora::pptx::xml_util {

std::optional<std::string> attr_value(const xml::Attributes& attributes, std::string_view name) {
    for (const xml::Attribute& a : attributes) {
        if (!a.ok() || xml::local_name(a.name) != name) continue;
        auto value = xml::unescape(a.value);
        if (!value) return std::nullopt;
        return std::string(unicode::trim(*value));
    }
    return std::nullopt;
}

}  // namespace brevora::pptx::xml_util
