// Compact (CFF) font programs, as a PDF embeds them in a FontFile3 stream: the built-in encoding of
// a name-keyed font, each code named through the program's charset.
#pragma once

#include <optional>
#include <string_view>

#include "formats/pdf/fonts/font_tables.h"

namespace brevora::pdf::cff {

// The encoding the program itself gives its codes; none for a program that cannot be read, a
// CID-keyed one, or one in the expert encoding or charsets. Every read is bounded by the program.
std::optional<Encoding> builtin_encoding(std::string_view program);

}  // namespace brevora::pdf::cff
