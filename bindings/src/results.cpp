#include "results.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/exhaustion.h"
#include "runtime/kept_memory.h"
#include "base/spare_metadata.h"
#include "call.h"
#include "convert.h"

namespace brevora::py {

namespace {

PyObject* key_chunks() {
    static PyObject* k = PyUnicode_InternFromString("chunks");
    return k;
}
PyObject* key_native_ms() {
    static PyObject* k = PyUnicode_InternFromString("native_ms");
    return k;
}

// The collector's functions are looked up once, when the module is made: importing at call time
// runs Python code, which runs pending signal handlers, and their KeyboardInterrupt must not be
// lost. The functions are built-ins, so calling them runs no Python code.
struct GcFunctions {
    PyObject* isenabled = nullptr;
    PyObject* enable = nullptr;
    PyObject* disable = nullptr;
};

GcFunctions& gc_functions() {
    static GcFunctions fns;
    return fns;
}

bool set_item_steal(PyObject* dict, PyObject* key, PyObject* value) {
    if (!value) return false;
    int rc = PyDict_SetItem(dict, key, value);
    Py_DECREF(value);
    return rc == 0;
}

}  // namespace

bool prepare_conversions() {
    GcFunctions& fns = gc_functions();
    if (fns.isenabled) return true;
    PyObject* gc = PyImport_ImportModule("gc");
    if (!gc) return false;
    fns.isenabled = PyObject_GetAttrString(gc, "isenabled");
    fns.enable = fns.isenabled ? PyObject_GetAttrString(gc, "enable") : nullptr;
    fns.disable = fns.enable ? PyObject_GetAttrString(gc, "disable") : nullptr;
    Py_DECREF(gc);
    if (fns.disable) return true;
    Py_CLEAR(fns.isenabled);
    Py_CLEAR(fns.enable);
    return false;
}

GcPause::GcPause() {
    if (active_++ > 0) return;
    const GcFunctions& gc = gc_functions();
    if (!gc.isenabled || !gc.enable || !gc.disable) return;
    PyObject* on = PyObject_CallObject(gc.isenabled, nullptr);
    if (!on) {
        PyErr_Clear();  // only a failed allocation can get here: the pause is an optimisation
        return;
    }
    bool was_enabled = on == Py_True;
    Py_DECREF(on);
    if (!was_enabled) return;
    PyObject* done = PyObject_CallObject(gc.disable, nullptr);
    if (!done) {
        PyErr_Clear();
        return;
    }
    Py_DECREF(done);
    disabled_by_us_ = true;
}

GcPause::~GcPause() {
    if (--active_ > 0 || !disabled_by_us_) return;
    disabled_by_us_ = false;
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);  // keep a pending conversion error intact
    PyObject* done = PyObject_CallObject(gc_functions().enable, nullptr);
    if (done) Py_DECREF(done);
    else PyErr_Clear();
    PyErr_Restore(type, value, tb);
}

void release_result(ChunkList& chunks) noexcept {
    if (chunks.size() < 256) {
        release_chunks(chunks);
        return;
    }
    GilRelease release;
    release_chunks(chunks);
}

PyObject* json_to_py(const Json& value) { return ChunkConverter::value(value); }

PyObject* str_to_py(const std::string& s) { return utf8_to_py(s.data(), s.size()); }

PyObject* chunk_to_pydict(const Chunk& chunk) {
    ChunkConverter converter;
    return converter.chunk(chunk);
}

namespace {
// A few milliseconds each time, and the pages given back are faulted in again by the next call:
// worth it once the chunks released hold some megabytes (a mailbox of 12,000 messages, 36,000
// chunks, would otherwise hold nearly all its core chunks beside their dicts), not for a list of
// small records.
constexpr size_t GIVE_BACK_BYTES = size_t{8} << 20;

template <bool Consume, typename List>
PyObject* convert_chunks(List& chunks) {
    std::optional<GcPause> pause;
    if (chunks.size() > 256) pause.emplace();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(chunks.size()));
    if (!list) return nullptr;
    ChunkConverter converter;
    size_t released = 0;  // bytes of the chunks released since the allocator last gave back
    for (size_t i = 0; i < chunks.size(); ++i) {
        PyObject* d = converter.chunk(chunks[i]);
        if (!d) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), d);
        if constexpr (Consume) {
            // Each converted chunk is released at once, so the core copy and the Python copy
            // of a large result are never both whole in memory.
            // Its metadata is kept for the next records this thread builds, when small. A
            // pipeline's record range is stamped anew on the record that takes it back: without
            // it, the rest is what a structural builder writes, its room left for the range.
            auto& entries = chunks[i].metadata.entries();
            released += sizeof(Chunk) + chunks[i].content.capacity() + entries.capacity() * sizeof(entries[0]);
            if (!entries.empty() && entries.back().key == MetaKey::record_range) entries.pop_back();
            spare_metadata::keep(chunks[i].metadata);
            // Released where it stands, not moved out first; left empty.
            std::destroy_at(&chunks[i]);
            std::construct_at(&chunks[i]);
            // What the released chunks took is given back now and then: the dicts are made by
            // Python's own allocator, which never reuses it, so a long list would otherwise be
            // held twice over until the call ends.
            if (released >= GIVE_BACK_BYTES) runtime::kept_memory::give_back(), released = 0;
        }
    }
    return list;
}
}  // namespace

PyObject* chunks_to_pylist(const ChunkList& chunks) { return convert_chunks<false>(chunks); }

PyObject* chunks_to_pylist_consume(ChunkList& chunks) { return convert_chunks<true>(chunks); }

PyObject* images_to_py(ImageList images) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(images.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < images.size(); ++i) {
        NamedImage& img = images[i];
        PyObject* name = utf8_to_py(img.name.data(), img.name.size());
        PyObject* data = name ? PyBytes_FromStringAndSize(img.bytes.data(), static_cast<Py_ssize_t>(img.bytes.size()))
                              : nullptr;
        PyObject* t = data ? PyTuple_New(2) : nullptr;
        if (!t) {
            Py_XDECREF(name);
            Py_XDECREF(data);
            Py_DECREF(list);
            return nullptr;
        }
        PyTuple_SetItem(t, 0, name);
        PyTuple_SetItem(t, 1, data);
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), t);
        std::string().swap(img.bytes);  // release each picture once copied
    }
    return list;
}

PyObject* with_images(PyObject* first, ImageList images) {
    if (!first) return nullptr;
    PyObject* pictures = images_to_py(std::move(images));
    PyObject* t = pictures ? PyTuple_New(2) : nullptr;
    if (!t) {
        Py_DECREF(first);
        Py_XDECREF(pictures);
        return nullptr;
    }
    PyTuple_SetItem(t, 0, first);
    PyTuple_SetItem(t, 1, pictures);
    return t;
}

double elapsed_ms(Clock::time_point start, Clock::time_point end) {
    auto elapsed = end - start;
    if (elapsed.count() < 0) elapsed = Clock::duration::zero();
    uint64_t total_ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    uint64_t s = total_ns / 1000000000ULL;
    uint64_t n = total_ns % 1000000000ULL;
    double t = (static_cast<double>(s) + static_cast<double>(n) / 1000000000.0) * 1000.0 * 1000.0;
    return std::round(t) / 1000.0;
}

PyObject* result_dict(PyObject* list, double native_ms) {
    PyObject* d = list ? PyDict_New() : nullptr;
    if (!d) {
        Py_XDECREF(list);
        return nullptr;
    }
    if (!set_item_steal(d, key_chunks(), list) || !set_item_steal(d, key_native_ms(), PyFloat_FromDouble(native_ms))) {
        Py_DECREF(d);
        return nullptr;
    }
    return d;
}

PyObject* to_result_dict(ChunkList& chunks, Clock::time_point start) {
    // Conversion time is not counted: read the clock first.
    double native_ms = elapsed_ms(start, Clock::now());
    return result_dict(chunks_to_pylist_consume(chunks), native_ms);
}

}  // namespace brevora::py
