// Document information fields ("{\title ...}", "{\author ...}").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/rtf/encoding.h"

namespace brevora::rtf::meta {

// The value of the first group opened by `keyword` (such as "{\title"; a match followed by a
// letter or digit belongs to a longer word and is passed over). Understands "\'hh", "\u" with
// "\uc" fallbacks and escaped "\\", "\{", "\}"; other control words are dropped. A nested group
// means no value; so does a value that is empty or only white space and "?" once trimmed.
std::optional<std::string> extract_field(std::string_view doc, std::string_view keyword, encoding::Encoding enc);

}  // namespace brevora::rtf::meta
