// The iterator classes of the stream functions, one implementation for all of them. An iterator
// hands out chunk dicts from one of three sources:
// - a live core source, stepped with the lock released (PDF producers, spreadsheet rows);
// - a finished chunk list, each chunk converted when it is asked for;
// - dicts made at the call (the `_stream` functions of Word and PowerPoint files).
// Past the end every step ends the iteration again. A step while another thread steps the same
// iterator is refused with RuntimeError; no class can be called or subclassed from Python.
#pragma once

#include <memory>
#include <utility>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "binding.h"
#include "call.h"
#include "pyapi.h"

namespace brevora::py::iterators {

// ChunkStreamIterator, not a module attribute, over a live source or a finished list. A stream is
// a call that ends with its iterator: `large_mark`, kept_memory::large_mark() taken before the
// source was made, decides whether free memory is given back then.
PyObject* from_engine(std::unique_ptr<ChunkSource> source, uint64_t large_mark);
PyObject* from_list(ChunkList chunks);

// A class of its own over live sources: the type name `name` as given (no module prefix, kept for
// the process's life); added to the module under `name`.
bool register_source_class(Registrar& r, const char* name);
// A live source handed out through the registered class `name`.
PyObject* from_engine_as(const char* name, std::unique_ptr<ChunkSource> source, uint64_t large_mark);

// A class over dicts made at the call: "py_brevora._native.{name}"; added to the module under
// `name`.
bool register_dict_class(Registrar& r, const char* name);
// An instance of the registered class `name` over `dicts` (a list, reference stolen).
PyObject* from_dicts(const char* name, PyObject* dicts);

}  // namespace brevora::py::iterators

namespace brevora::py {

// A stream call: the core computes (or starts) the source with the lock released.
template <typename F>
PyObject* run_stream(F&& f) {
    const uint64_t mark = runtime::kept_memory::large_mark();
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    return iterators::from_engine(std::make_unique<ListChunkSource>(std::move(r->value())), mark);
}

// A stream call whose chunks all become dicts at the call, handed out through the registered dict
// class `class_name`.
template <typename F>
PyObject* run_dict_stream(const char* class_name, F&& f) {
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    ResultRelease release(r->value());
    PyObject* dicts = chunks_to_pylist_consume(r->value());
    if (!dicts) return nullptr;
    return iterators::from_dicts(class_name, dicts);
}

}  // namespace brevora::py
