// Plain-text files (.txt), through the format's entry in the format table: path test, file read,
// mode choice and Markdown conversion. The incremental form hands the chunks to the sink in order
// as they are made: the default mode a few hundred at a time while the text is read, the other
// modes all at once at the end; a refused mode or argument is returned before any chunk is handed
// on, and the sink gets no empty batch. The stream's chunks are all computed before the first is
// handed out.
#pragma once

#include <string_view>

#include "base/result.h"
#include "formats/format.h"

namespace brevora::txt {

// InvalidArgument "Expected .txt file path, got: {}" unless the path ends in ".txt" (any case).
Status ensure_txt(std::string_view path);

extern const formats::Format FORMAT;

}  // namespace brevora::txt
