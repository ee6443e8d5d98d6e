// Python objects of core results: chunk lists, pictures and the timed result dict, and the
// release of what the core handed over.
#pragma once

#include <chrono>
#include <string>

#include "base/chunk.h"
#include "base/json.h"
#include "pyapi.h"

namespace brevora::py {

using Clock = std::chrono::steady_clock;

// Looks up what the conversions need from the interpreter, once, while the module is made.
// False with the Python error set.
bool prepare_conversions();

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

// Pauses the cyclic garbage collector while a large result is built: every new container would
// otherwise count towards a collection that walks all the young objects again and again.
// The pause is shared: calls in several threads overlap (each releases the lock while its core
// runs), and the collector must stay off until the last of them ends, or the first to finish
// would turn it back on under the others' half-built results. Only touched with the lock held.
class GcPause {
public:
    GcPause();
    ~GcPause();
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

private:
    static inline int active_ = 0;
    static inline bool disabled_by_us_ = false;
};

PyObject* json_to_py(const Json& value);
PyObject* chunk_to_pydict(const Chunk& chunk);
PyObject* chunks_to_pylist(const ChunkList& chunks);
// As chunks_to_pylist, releasing each chunk's text and metadata once converted.
PyObject* chunks_to_pylist_consume(ChunkList& chunks);
PyObject* images_to_py(ImageList images);
// (first, list of (name, bytes)), taking first's reference; the pictures are converted only when
// first was made (none: returns none).
PyObject* with_images(PyObject* first, ImageList images);
PyObject* str_to_py(const std::string& s);

// Milliseconds from `start` to `end`, rounded to the microsecond; never negative.
double elapsed_ms(Clock::time_point start, Clock::time_point end);
// {"chunks": list, "native_ms": float}; takes the list's reference (none: returns none).
PyObject* result_dict(PyObject* list, double native_ms);
// Consumes the chunks' contents as it converts them.
PyObject* to_result_dict(ChunkList& chunks, Clock::time_point start);

}  // namespace brevora::py
