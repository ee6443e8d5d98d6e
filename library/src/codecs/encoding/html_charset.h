// HTML bytes to text: byte-order marks, UTF-16 without a mark, UTF-8, a meta charset declaration,
// and otherwise the shared guess for undeclared text. Shared with the readers that meet HTML
// inside other documents.
#pragma once

#include <string>

#include "base/byte_view.h"

namespace brevora::encoding {

// Text with LF line ends. Never fails: malformed bytes become U+FFFD.
std::string decode_html(ByteView data);

}  // namespace brevora::encoding
