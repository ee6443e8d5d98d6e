// Attribute reading shared by the presentation's XML readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml_reader.h"

namespace brevora::pptx::xml_util {

// The first attribute whose local name is `name` (malformed ones passed over), unescaped and
// trimmed; none when there is none, or when that attribute does not unescape.
std::optional<std::string> attr_value(const xml::Attributes& attributes, std::string_view name);

}  // namespace brevora::pptx::xml_util
