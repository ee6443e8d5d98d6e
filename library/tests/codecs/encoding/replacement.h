// U+FFFD in UTF-8, what the decoders put for bytes they cannot read; shared by the decoder tests.
#pragma once

#include <string>

namespace brevora::encoding {

inline const std::string R = "\xEF\xBF\xBD";

}  // namespace brevora::encoding
