// Every format of the core, one entry each: what dispatch and the bindings loop over.
#pragma once

#include <span>
#include <string_view>

#include "formats/format.h"

namespace brevora {

// In a fixed order: the Python module's names follow it.
std::span<const formats::Format* const> format_table();

// The format that claims a lower-cased extension (none when no format does).
const formats::Format* format_for_extension(std::string_view ext);

}  // namespace brevora
