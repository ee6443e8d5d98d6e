/*
 * Looks up an attribute by name and returns its decoded, trimmed value; one of only white space
 * comes back as an empty string, not as none.
 */
#include "formats/pptx/xml_util.h"

#include "codecs/unicode.h"

namespace brevora::pptx::xml_util {

std::optional<std::string> attr_value(const xml::Attributes& attributes, std::string_view name) {
    auto raw = xml::attribute_value(attributes, name);
    if (!raw) return std::nullopt;
    auto value = xml::unescape(*raw);
    if (!value) return std::nullopt;
    return std::string(unicode::trim(*value));
}

}  // namespace brevora::pptx::xml_util
