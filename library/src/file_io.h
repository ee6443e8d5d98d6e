// Whole-file reads for the path entry points.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace brevora {

// Reads the whole file; a failure (missing file, directory, permission, a NUL in the path) is Io.
Result<std::string> read_whole_file(std::string_view path);

// ASCII-lower-cased copy.
std::string ascii_lower(std::string_view s);

// True when `s`, ASCII-lower-cased, ends with `suffix` (which must be lower case).
bool ends_with_ci(std::string_view s, std::string_view suffix);

}  // namespace brevora
