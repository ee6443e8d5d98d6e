// Content-derived picture names: 16 hex digits of the bytes' FNV-1a 64 hash, ".", the extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"

namespace brevora::image_naming {

// None unless the extension (leading dots removed, case ignored) is png, jpg, jpeg, gif or webp.
std::optional<std::string> name_with_ext(ByteView data, std::string_view ext);

// None unless the path ends (case ignored) in ".png", ".jpg", ".jpeg", ".gif" or ".webp".
std::optional<std::string> name_for_path(ByteView data, std::string_view path);

}  // namespace brevora::image_naming
