// The file-name test of the presentation path entry points.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace brevora::pptx {

// The path ends, ASCII case ignored, in one of the format's extensions (macro-enabled ".pptm"
// decks are not read).
bool is_pptx_ooxml(std::string_view path);


}  // namespace brevora::pptx
