// Presentations (.pptx, .potx, .potm, .ppsx, .ppsm): chunking by mode, with or without the slides'
// pictures, and Markdown with or without pictures, each from a path or from bytes, reached through
// the format's entry in the format table. A path outside the five extensions is InvalidArgument
// "Expected a PowerPoint OOXML file (.pptx, .potx, .potm, .ppsx, .ppsm), got: {}". The mode is
// checked with its own parameters before the bytes are read; a reader's failure is a Parse error
// with the reader's message. With pictures: the package opened ("PPTX is not a valid zip: {}"
// before any mode check), one "image" chunk per picture occurrence, then the text chunks.
#pragma once

#include "formats/format.h"

namespace brevora::pptx {

extern const formats::Format FORMAT;

}  // namespace brevora::pptx
