// Base64 with the standard alphabet, strict: padded to a multiple of 4 exactly as the canonical
// encoding is, no white space or other characters anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora::base64 {

// None for any character outside the alphabet, a length that is not a multiple of 4, or "="
// anywhere but the one or two last places, or a last character with bits set that fill no byte.
std::optional<std::string> decode_strict(std::string_view text);

}  // namespace brevora::base64
