// Text operations shared by the OpenDocument container, walk and tables.
#include "platform/encoding/entities.h"
#include "formats/odf/text.h"
#include "platform/unicode.h"

namespace brevora::odf::text {

std::optional<std::string> attr(const xml::Event& element, std::string_view name) {
    auto raw = xml::attribute_value(element.attributes(), xml::local_name(name));
    if (!raw) return std::nullopt;
    return entities::decode_attr_value(*raw);
}

}  // namespace brevora::odf::text
