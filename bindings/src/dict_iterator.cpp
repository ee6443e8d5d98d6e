/*
 * Runs the chunker with the interpreter lock released, converts its result to dicts with the lock
 * held, and wraps the list in the named iterator class.
 */
#include "dict_iterator.h"

#include "engine.h"
#include "list_iterator.h"

namespace brevora::py {

FunctionDef dict_stream_function(std::string name, std::string mode, PathChunker chunk, std::string class_name) {
    return mode_function_with(
        std::move(name), mode,
        [mode, chunk, class_name](const std::string& path, const ModeSizes& s) -> PyObject* {
            auto r = call_released([&] {
                return chunk(path, mode, s.window_size, s.overlap, s.sentences_per_chunk, s.paragraphs_per_page);
            });
            // An empty `r` means the Python error is already set; a chunker's own error arrives
            // inside `r` and is raised next.
            if (!r) return nullptr;
            if (!r->ok()) return to_py_err(std::move(*r).error());
            ResultRelease release(r->value());
            PyObject* dicts = chunks_to_pylist_consume(r->value());
            if (!dicts) return nullptr;
            return list_iterator::make(class_name.c_str(), dicts);
        });
}

}  // namespace brevora::py
