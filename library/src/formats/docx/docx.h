// Word packages (.docx, .docm, .dotx, .dotm): chunking by mode, plain and with pictures, and Markdown
// rendering, each from a path or from bytes, reached through the format's entry in the format table.
// A path outside the four extensions is InvalidArgument "Expected a Word OOXML file (.docx, .docm,
// .dotx, .dotm), got: {}"; a reader's failure is a Parse error with its message.
#pragma once

#include "formats/format.h"

namespace brevora::docx {

extern const formats::Format FORMAT;

}  // namespace brevora::docx
