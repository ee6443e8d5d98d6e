// Where a path really leads, for readers that take files a document names beside itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The canonical absolute path of an existing file or folder: symlinks, "." and ".." resolved, no
// trailing "/" except for the root. None when it cannot be resolved (missing, a loop, a NUL).
std::optional<std::string> real_path(std::string_view path);

// True when the real path `inner` is the real path `folder` or lies below it. Whole components
// are compared, so "/a/bc" does not lie in "/a/b".
bool path_within(std::string_view inner, std::string_view folder);

}  // namespace brevora
