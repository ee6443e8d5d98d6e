// Iterator classes whose instances hand out chunk dicts made at the call, and the stream
// functions that make them (the `_stream` functions of the Word and PowerPoint binaries): all
// chunks are computed and converted when the function is called; stepping computes nothing.
#pragma once

#include <string>

#include "binding.h"
#include "scheme.h"

namespace brevora::py {

// Makes the class `name` (no constructor callable from Python) and adds it to the module.
bool add_dict_iterator_class(Registrar& r, const char* name);

// name(file_path, <the mode's own parameters>): chunks the path in `mode` and returns an instance
// of the class `class_name` (added before the first call) holding the chunk dicts.
FunctionDef dict_stream_function(std::string name, std::string mode, PathChunker chunk, std::string class_name);

}  // namespace brevora::py
