// The call into the core: run with the interpreter lock released, its failure raised, its result
// converted; the overlapped call, whose core runs on a thread of its own while this one converts
// the chunks already made; and the batched call, which converts each batch as the core makes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/chunk.h"
#include "base/chunk_stream.h"
#include "runtime/exhaustion.h"
#include "base/fault_guard.h"
#include "runtime/kept_memory.h"
#include "base/result.h"
#include "errors.h"
#include "interpreter_exit.h"
#include "pyapi.h"
#include "results.h"

namespace brevora::py {

// Releases the interpreter lock for its lifetime.
class GilRelease {
public:
    GilRelease() : state_(interpreter_exit::release_lock()) {}
    ~GilRelease() { interpreter_exit::take_lock_back(state_); }
    GilRelease(const GilRelease&) = delete;
    GilRelease& operator=(const GilRelease&) = delete;

    // Holds the lock again for its lifetime, within a release.
    class Retake {
    public:
        explicit Retake(GilRelease& release) : release_(release) {
            interpreter_exit::take_lock_back(release_.state_);
        }
        ~Retake() { release_.state_ = interpreter_exit::release_lock(); }
        Retake(const Retake&) = delete;
        Retake& operator=(const Retake&) = delete;

    private:
        GilRelease& release_;
    };

private:
    PyThreadState* state_;
};

// Runs `f` as call_released does, its value left in `out` even when a signal handler raised after
// it: for a step that takes its value off a source, which must hand it out on the next step rather
// than lose it. False, with a Python exception set, on a signal (`out` made) or when the thread
// cannot be made ready (`out` left empty).
template <typename F, typename R>
bool call_released_into(F&& f, std::optional<R>& out) {
    if (!runtime::make_thread_ready()) {
        PyErr_NoMemory();
        return false;
    }
    {
        GilRelease release;
        out.emplace(fault_guard(f));
    }
    return PyErr_CheckSignals() == 0;
}

// Runs the core call `f` with the lock released. Every call into the core goes through here, and
// `f` runs under the core's fault guard: a fault of a reader, on any route, comes back as the
// core's own error ("internal parser panic: {}", or out of memory), like any other failure.
// Returns `f`'s value, or none with a Python exception set: what a signal handler raised for a
// signal that arrived while `f` ran (Ctrl-C during a long call stops it; the result is dropped).
// Python runs signal handlers only with the lock held, so the check is made as soon as the lock
// is back, before any conversion.
template <typename F>
auto call_released(F&& f) -> std::optional<decltype(f())> {
    std::optional<decltype(f())> out;
    if (!call_released_into(f, out)) {
        if (out) {
            GilRelease release;  // a large result is freed without holding up other threads
            out.reset();
        }
        return std::nullopt;
    }
    return out;
}

// A timed chunk call: {"chunks": [...], "native_ms": float}.
template <typename F>
PyObject* run(F&& f) {
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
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
// The core runs under the fault guard as in call_released; failures, exhaustion and signals end
// the call as in run(), and no partial result escapes. An input of fewer than
// OVERLAP_MIN_BYTES (`input_bytes`), or a call for which no thread can be had, runs the core
// first and the conversion after it: for a small document, handing batches between two threads
// costs more than the overlap saves. So does an input under `format_min_bytes`, which the format
// builds whole anyway (formats::BytesEntries::produce_min_bytes). "native_ms" is the time until
// the core finished.
inline constexpr uint64_t OVERLAP_MIN_BYTES = 512 << 10;
PyObject* run_overlapped(const ChunkProducer& produce, uint64_t input_bytes, uint64_t format_min_bytes = 0);

// run_overlapped for a core that reads the file at `path`, its size taken as the input's. The size
// (0 when it cannot be had: the core then reports why) is asked with the lock released, so that a
// slow file system holds up no other thread, and a small file's core runs in that same release.
PyObject* run_overlapped_on_file(const ChunkProducer& produce, const std::string& path, uint64_t format_min_bytes);

// As run(), for a core that hands on its chunks in batches: each batch is turned into dicts on
// this thread as soon as it is made, the lock taken back for it, and freed before the core makes
// the next, so a batch is converted while it is still in cache and the next one reuses its
// memory; the whole result is never held twice. Failures, exhaustion and signals end the call as
// in run(), and no partial result escapes. "native_ms" is the time the lock was released, as in
// run(): the conversions are not counted.
PyObject* run_batched(const ChunkProducer& produce);

// A Markdown call: str.
template <typename F>
PyObject* run_markdown(F&& f) {
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    return str_to_py(r->value());
}

// A picture call: (list of chunk dicts, list of (name, bytes)).
template <typename F>
PyObject* run_with_images(F&& f) {
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    ChunksWithImages& v = r->value();
    ResultRelease release(v.chunks);
    return with_images(chunks_to_pylist_consume(v.chunks), std::move(v.images));
}

// A Markdown-with-pictures call: (str, list of (name, bytes)).
template <typename F>
PyObject* run_markdown_with_images(F&& f) {
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
    auto r = call_released(std::forward<F>(f));
    if (!r) return nullptr;
    if (!r->ok()) return to_py_err(std::move(*r).error());
    MarkdownWithImages& v = r->value();
    return with_images(str_to_py(v.markdown), std::move(v.images));
}

}  // namespace brevora::py
