// List markers from the text of a "\listtext" group.
#pragma once

#include <string>
#include <string_view>

namespace brevora::rtf::lists {

// The trimmed list text plus a space when it is a numbering ("1.", "(2)", "a)", "iv.", "10");
// "- " for anything else (bullets, "xiv.", "1.1", empty text).
std::string marker_for(std::string_view list_text);

}  // namespace brevora::rtf::lists
