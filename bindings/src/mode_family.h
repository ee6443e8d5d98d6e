// The mode family of the Word and PowerPoint formats: a chunker per mode, its picture variant, and
// stream functions whose iterators hand out chunk dicts made at the call (the `_stream` functions
// of Word packages and the Word and PowerPoint binaries): all chunks are computed and converted
// when the function is called; stepping computes nothing.
#pragma once

#include <string>
#include <string_view>

#include "binding.h"
#include "scheme.h"

namespace brevora::py {

// name(file_path, <the mode's own parameters>): chunks the path in `mode` and returns an instance
// of the list iterator class `class_name` (registered before the first call) holding the dicts.
FunctionDef dict_stream_function(std::string name, std::string mode, PathChunker chunk, std::string class_name);

// Adds, in order: the six mode chunkers chunk_{f}, chunk_{f}_section, chunk_{f}_semantic,
// chunk_{f}_sliding_window, chunk_{f}_sentence, chunk_{f}_page_aware; their streams
// chunk_{f}_{mode}_stream (structural for the first); then the classes {C}StructuralIterator ...
// {C}PageAwareIterator the streams return.
bool register_mode_family(Registrar& r, std::string_view f, std::string_view C, PathChunker chunk);

// Adds, in the same mode order, the picture chunkers chunk_{f}_{mode}_with_images, each taking
// the mode's own parameters and returning (chunk dicts, [(name, bytes)]).
bool register_mode_images(Registrar& r, std::string_view f, PathImageChunker chunk);

}  // namespace brevora::py
