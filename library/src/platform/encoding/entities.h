// XML and HTML character references.
#pragma once

#include <string>
#include <string_view>

#include "base/byte_view.h"

namespace brevora::entities {

// The text a reference stands for (name without "&" and ";"), or "&{name};" when it is not one.
std::string resolve_entity(std::string_view name);

// Appends the replacement of a named reference to `out`; false (nothing appended) for an unknown
// name. Lets hot readers resolve without building a string per reference.
bool append_named_entity(std::string_view name, std::string& out);

// An attribute value as stored in XML: decoded as UTF-8 with replacement, references resolved.
std::string decode_attr_value(ByteView raw);

}  // namespace brevora::entities
