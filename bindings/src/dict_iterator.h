// Stream functions whose iterators hand out chunk dicts made at the call (the `_stream` functions
// of Word packages and the Word and PowerPoint binaries): all chunks are computed and converted
// when the function is called; stepping computes nothing.
#pragma once

#include <string>

#include "binding.h"
#include "scheme.h"

namespace brevora::py {

// name(file_path, <the mode's own parameters>): chunks the path in `mode` and returns an instance
// of the list iterator class `class_name` (registered before the first call) holding the dicts.
FunctionDef dict_stream_function(std::string name, std::string mode, PathChunker chunk, std::string class_name);

}  // namespace brevora::py
