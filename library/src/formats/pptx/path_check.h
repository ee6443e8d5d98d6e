// The file-name test of the presentation path entry points, and the failure type of the reader.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/expected.h"

namespace brevora::pptx {

// The path ends, ASCII case ignored, in one of the format's extensions (macro-enabled ".pptm"
// decks are not read).
bool is_pptx_ooxml(std::string_view path);

// Inside the reader a failure is the core's error made from its text, a Parse error.
using Failure = ChunkError;

template <typename T>
using Outcome = Expected<T, Failure>;

}  // namespace brevora::pptx
