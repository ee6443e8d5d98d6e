// A format's row as dispatch and the bindings reach it: every entry point that takes arguments
// behind their check, where a format's own row leaves them to the boundary.
#pragma once

#include <string_view>

#include "format_table.h"

namespace brevora::test {

inline const formats::Format& checked_format(std::string_view ext) { return *format_for_extension(ext); }

}  // namespace brevora::test
