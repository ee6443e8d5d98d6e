// XML and HTML character references.
#pragma once

#include <string>
#include <string_view>

#include "base/byte_view.h"

namespace brevora::encoding {

// The text a reference stands for (name without "&" and ";"), or "&{name};" when it is not one.
std::string resolve_entity(std::string_view name);

// Appends the replacement of a named reference to `out`; false (nothing appended) for an unknown
// name. Lets hot readers resolve without building a string per reference.
bool append_named_entity(std::string_view name, std::string& out);

// The character one of XML's five predefined references stands for ("lt", "gt", "amp", "quot",
// "apos"); 0 for any other name.
inline char predefined_entity(std::string_view name) {
    switch (name.size()) {
        case 2:
            if (name[1] != 't') return 0;
            return name[0] == 'l' ? '<' : name[0] == 'g' ? '>' : 0;
        case 3: return name == "amp" ? '&' : 0;
        case 4: return name == "quot" ? '"' : name == "apos" ? '\'' : 0;
        default: return 0;
    }
}

// The text with XML's five predefined references resolved in one pass; every other "&" stays as
// written, so "&amp;lt;" gives "&lt;".
std::string decode_predefined(std::string_view text);

// An attribute value as stored in XML: decoded as UTF-8 with replacement, references resolved.
std::string decode_attr_value(ByteView raw);

}  // namespace brevora::encoding
