// Shared conversions of every binding file: running a core call with the lock released, turning
// chunks, pictures and errors into Python objects, and the chunk stream iterator.
#pragma once

#include <chrono>
#include <type_traits>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "base/error.h"
#include "base/exhaustion.h"
#include "base/json.h"
#include "pyapi.h"
#include "base/result.h"

namespace brevora::py {

class Registrar;

using Clock = std::chrono::steady_clock;

// Releases the interpreter lock for its lifetime.
class GilRelease {
public:
    GilRelease() : state_(PyEval_SaveThread()) {}
    ~GilRelease() { PyEval_RestoreThread(state_); }
    GilRelease(const GilRelease&) = delete;
    GilRelease& operator=(const GilRelease&) = delete;

private:
    PyThreadState* state_;
};

// Looks up what the conversions need from the interpreter, once, while the module is made.
// False with the Python error set.
bool prepare_engine();

// Raises the hidden BaseException subclass for an internal fault no core guard caught, after
// reporting it on standard error; memory exhaustion (std::bad_alloc) is raised as MemoryError
// instead. Always returns nullptr; never throws.
PyObject* raise_fault(std::exception_ptr fault) noexcept;

// Sets the Python exception mapped from a ChunkError (OutOfMemory: MemoryError). Always returns
// nullptr.
PyObject* to_py_err(ChunkError err);

// Runs a binding body: the thread is made ready for exhaustion first, and any C++ exception
// becomes a Python one (MemoryError for std::bad_alloc, the fault type otherwise), so none ever
// crosses into the interpreter.
template <typename F>
PyObject* guarded_entry(F&& body) noexcept {
    make_thread_ready();
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (...) {
        return raise_fault(std::current_exception());
    }
}

// Empties a core result with the lock released when it is large (other threads go on meanwhile);
// nothing in it allocates, so this is safe when memory is exhausted.
void release_result(ChunkList& chunks) noexcept;

// Releases a core result when the scope ends, whichever way the conversion went.
class ResultRelease {
public:
    explicit ResultRelease(ChunkList& chunks) : chunks_(chunks) {}
    ~ResultRelease() { release_result(chunks_); }
    ResultRelease(const ResultRelease&) = delete;
    ResultRelease& operator=(const ResultRelease&) = delete;

private:
    ChunkList& chunks_;
};

PyObject* json_to_py(const Json& value);
PyObject* chunk_to_pydict(const Chunk& chunk);
PyObject* chunks_to_pylist(const ChunkList& chunks);
// As chunks_to_pylist, releasing each chunk's text and metadata once converted.
PyObject* chunks_to_pylist_consume(ChunkList& chunks);
PyObject* images_to_py(ImageList images);
// Consumes the chunks' contents as it converts them.
PyObject* to_result_dict(ChunkList& chunks, Clock::time_point start);
PyObject* str_to_py(const std::string& s);

// Runs `f` with the lock released. Returns its value, or none with a Python exception set: the
// fault or exhaustion `f` ended in, or what a signal handler raised for a signal that arrived
// while `f` ran (Ctrl-C during a long call stops it; the result is dropped). Python runs signal
// handlers only with the lock held, so the check is made as soon as the lock is back, before any
// conversion.
template <typename F>
auto call_released(F&& f) -> std::optional<decltype(f())> {
    std::optional<decltype(f())> out;
    std::exception_ptr fault;
    bool exhausted = false;
    make_thread_ready();
    {
        GilRelease release;
        try {
            out.emplace(f());
        } catch (const std::bad_alloc&) {
            exhausted = true;
        } catch (...) {
            fault = std::current_exception();
        }
    }
    if (exhausted) {
        PyErr_NoMemory();
        return std::nullopt;
    }
    if (fault) {
        raise_fault(fault);
        return std::nullopt;
    }
    if (PyErr_CheckSignals() != 0) {
        GilRelease release;
        out.reset();
        return std::nullopt;
    }
    return out;
}

// A timed chunk call: {"chunks": [...], "native_ms": float}.
template <typename F>
PyObject* run(F&& f) {
    auto start = Clock::now();
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    ResultRelease release(r->value());
    return to_result_dict(r->value(), start);
}

// A core that hands its chunks on in batches as it makes them; its status comes at the end.
using ChunkProducer = std::function<Status(const ChunkBatchSink& sink)>;

// As run(), with the core working on a thread of its own while this one, holding the lock, turns
// each finished batch into dicts: a call takes about the longer of the two rather than their
// sum, and the core's and Python's copies of a large result are never both whole in memory.
// Failures, faults, exhaustion and signals end the call as in run(), and no partial result
// escapes. Where no thread can be started, the core runs first and the conversion after it.
// "native_ms" is the time until the core finished.
PyObject* run_overlapped(const ChunkProducer& produce);

// A Markdown call: str.
template <typename F>
PyObject* run_markdown(F&& f) {
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    return str_to_py(r->value());
}

// A picture call: (list of chunk dicts, list of (name, bytes)).
template <typename F>
PyObject* run_with_images(F&& f) {
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    ChunksWithImages& v = r->value();
    ResultRelease release(v.chunks);
    PyObject* chunks = chunks_to_pylist_consume(v.chunks);
    if (!chunks) return nullptr;
    PyObject* images = images_to_py(std::move(v.images));
    if (!images) {
        Py_DECREF(chunks);
        return nullptr;
    }
    PyObject* t = PyTuple_New(2);
    if (!t) {
        Py_DECREF(chunks);
        Py_DECREF(images);
        return nullptr;
    }
    PyTuple_SetItem(t, 0, chunks);
    PyTuple_SetItem(t, 1, images);
    return t;
}

// A Markdown-with-pictures call: (str, list of (name, bytes)).
template <typename F>
PyObject* run_markdown_with_images(F&& f) {
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    MarkdownWithImages& v = r->value();
    PyObject* md = str_to_py(v.markdown);
    if (!md) return nullptr;
    PyObject* images = images_to_py(std::move(v.images));
    if (!images) {
        Py_DECREF(md);
        return nullptr;
    }
    PyObject* t = PyTuple_New(2);
    if (!t) {
        Py_DECREF(md);
        Py_DECREF(images);
        return nullptr;
    }
    PyTuple_SetItem(t, 0, md);
    PyTuple_SetItem(t, 1, images);
    return t;
}

// The Python iterator over a chunk source.
namespace stream_iterator {
// A live source, stepped with the lock released (finished chunk lists and producer streams).
PyObject* from_engine(std::unique_ptr<ChunkSource> source);
// A buffered list, stepped with the lock held.
PyObject* from_list(ChunkList chunks);
// A class of its own over live sources: the type name `name` as given (no module prefix) and the
// docstring `doc` (both kept for the process's life); added to the module under `name`.
bool register_class(Registrar& r, const char* name, const char* doc);
// A live source handed out through the registered class `name`.
PyObject* from_engine_as(const char* name, std::unique_ptr<ChunkSource> source);
}  // namespace stream_iterator

// A stream call: the core computes (or starts) the source with the lock released.
template <typename F>
PyObject* run_stream(F&& f) {
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    return stream_iterator::from_engine(std::make_unique<ListChunkSource>(std::move(r->value())));
}

}  // namespace brevora::py
