// Markdown files (.md), through the format's entry in the format table: chunking a file or Markdown
// bytes in a named mode (a mode outside the seven names is refused with the full list in the
// message), conversion to Markdown (decoded, LF line breaks, front matter dropped), the stream form
// (all chunks computed before the first is handed out) and the incremental form: the chunks handed
// to the sink in order as they are made, the default mode a few hundred at a time while the text is
// read, the other modes all at once at the end. A refused mode or argument is returned before any
// chunk is handed on; the sink gets no empty batch. A path must end in ".md" (any case), else
// InvalidArgument "Expected .md file path, got: {}"; then the whole file is read (Io on failure).
#pragma once

#include "formats/format.h"

namespace brevora::md {

extern const formats::Format FORMAT;

}  // namespace brevora::md
