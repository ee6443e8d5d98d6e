// The file-name test of the presentation path entry points, and the failure type of the reader.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/expected.h"

namespace brevora::pptx {

// The five suffixes a path may end in, as messages name them.
inline constexpr std::string_view PPTX_SUFFIXES = ".pptx, .potx, .potm, .ppsx, .ppsm";

// The path, ASCII-lower-cased, ends in ".pptx", ".potx", ".potm", ".ppsx" or ".ppsm"
// (macro-enabled ".pptm" decks are not read).
bool is_pptx_ooxml(std::string_view path);

// Inside the reader a failure is the core's error made from its text, a Parse error.
using Failure = ChunkError;

template <typename T>
using Outcome = Expected<T, Failure>;

}  // namespace brevora::pptx
