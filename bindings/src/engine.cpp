#include "engine.h"

#include "binding.h"
#include "convert.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/channel.h"

namespace brevora::py {

namespace {

PyObject* fault_type() {
    // Derived from BaseException so a broad `except Exception` does not swallow an internal fault.
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "py_brevora._native.NativeFault", "An unexpected failure inside the native engine.", PyExc_BaseException,
        nullptr);
    return type;
}

PyObject* key_chunks() {
    static PyObject* k = PyUnicode_InternFromString("chunks");
    return k;
}
PyObject* key_native_ms() {
    static PyObject* k = PyUnicode_InternFromString("native_ms");
    return k;
}

// Pauses the cyclic garbage collector while a large result is built: every new container would
// otherwise count towards a collection that walks all the young objects again and again.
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

// The pause is shared: calls in several threads overlap (each releases the lock while its core
// runs), and the collector must stay off until the last of them ends, or the first to finish
// would turn it back on under the others' half-built results. Only touched with the lock held.
class GcPause {
public:
    GcPause() {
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
    ~GcPause() {
        if (--active_ > 0 || !disabled_by_us_) return;
        disabled_by_us_ = false;
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);  // keep a pending conversion error intact
        PyObject* done = PyObject_CallObject(gc_functions().enable, nullptr);
        if (done) Py_DECREF(done);
        else PyErr_Clear();
        PyErr_Restore(type, value, tb);
    }
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

private:
    static inline int active_ = 0;
    static inline bool disabled_by_us_ = false;
};

bool set_item_steal(PyObject* dict, PyObject* key, PyObject* value) {
    if (!value) return false;
    int rc = PyDict_SetItem(dict, key, value);
    Py_DECREF(value);
    return rc == 0;
}

}  // namespace

bool prepare_engine() {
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

PyObject* raise_fault(std::exception_ptr fault) noexcept {
    if (is_out_of_memory(fault)) return PyErr_NoMemory();
    try {
        std::string msg = panic_message(std::move(fault));
        std::fprintf(stderr, "py_brevora: internal fault: %s\n", msg.c_str());
        PyObject* type = fault_type();
        if (!type) return nullptr;
        PyErr_SetString(type, msg.c_str());
    } catch (...) {  // the text could not be made
        PyErr_NoMemory();
    }
    return nullptr;
}

PyObject* to_py_err(ChunkError err) {
    PyObject* type = PyExc_RuntimeError;
    switch (err.kind) {
        case ChunkError::Kind::Unsupported:
        case ChunkError::Kind::InvalidArgument: type = PyExc_ValueError; break;
        case ChunkError::Kind::Parse: type = PyExc_RuntimeError; break;
        case ChunkError::Kind::Io: type = PyExc_OSError; break;
        case ChunkError::Kind::OutOfMemory: return PyErr_NoMemory();
    }
    PyObject* msg = utf8_to_py(err.message.data(), err.message.size());
    if (!msg) return nullptr;
    // A single argument keeps OSError from splitting the text into errno and strerror.
    PyErr_SetObject(type, msg);
    Py_DECREF(msg);
    return nullptr;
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
template <bool Consume, typename List>
PyObject* convert_chunks(List& chunks) {
    std::optional<GcPause> pause;
    if (chunks.size() > 256) pause.emplace();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(chunks.size()));
    if (!list) return nullptr;
    ChunkConverter converter;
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
            release_tree(chunks[i].metadata);
            Chunk released(std::move(chunks[i]));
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

namespace {

// Milliseconds from `start` to `end`, rounded to the microsecond; never negative.
double elapsed_ms(Clock::time_point start, Clock::time_point end) {
    auto elapsed = end - start;
    if (elapsed.count() < 0) elapsed = Clock::duration::zero();
    uint64_t total_ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    uint64_t s = total_ns / 1000000000ULL;
    uint64_t n = total_ns % 1000000000ULL;
    double t = (static_cast<double>(s) + static_cast<double>(n) / 1000000000.0) * 1000.0 * 1000.0;
    return std::round(t) / 1000.0;
}

// {"chunks": list, "native_ms": float}; takes the list's reference.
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

// How a producer thread ended; read once the thread is joined.
struct ProducerOutcome {
    std::optional<Status> status;
    std::exception_ptr fault;
    bool exhausted = false;
    Clock::time_point done;
};

void produce_into(const ChunkProducer& produce, const ChunkBatchSink& sink, ProducerOutcome& out) noexcept {
    try {
        out.status.emplace(produce(sink));
    } catch (const std::bad_alloc&) {
        out.exhausted = true;
    } catch (...) {
        out.fault = std::current_exception();
    }
    out.done = Clock::now();
}

// A few batches may wait: the core runs ahead of the conversion by that much at most.
constexpr size_t kBatchesInFlight = 4;

// Converted batches go back to the producer thread, which frees them before it sends its next
// batch (see channel::ReturnBin).
using SpentBatches = channel::ReturnBin<ChunkList>;

}  // namespace

PyObject* to_result_dict(ChunkList& chunks, Clock::time_point start) {
    // Conversion time is not counted: read the clock first.
    double native_ms = elapsed_ms(start, Clock::now());
    return result_dict(chunks_to_pylist_consume(chunks), native_ms);
}

PyObject* run_overlapped(const ChunkProducer& produce) {
    auto start = Clock::now();
    make_thread_ready();
    auto [tx, rx] = channel::bounded<ChunkList>(kBatchesInFlight);
    ProducerOutcome outcome;
    SpentBatches spent(release_chunks);
    std::thread worker;
    try {
        // A thread started while memory is short may find no room for its thread-local storage,
        // which ends the process: the core then runs first, on this thread.
        if (memory_is_short()) throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
        worker = std::thread([&produce, &outcome, &spent, tx = std::move(tx)]() mutable {
            make_thread_ready();
            produce_into(
                produce,
                [&tx, &spent](ChunkList&& batch) {
                    spent.release_all();
                    return tx.send(std::move(batch));
                },
                outcome);
            spent.release_all();
        });  // the sender ends with the thread, after the outcome is written
    } catch (const std::system_error&) {
        // No thread to be had: the core first, then the conversion.
        return run([&]() -> Result<ChunkList> {
            ChunkList all;
            Status st = produce([&all](ChunkList&& batch) {
                append_batch(all, std::move(batch));
                return true;
            });
            if (!st) return std::move(st).error();
            return all;
        });
    }

    std::optional<channel::Receiver<ChunkList>> receiver(std::move(rx));
    PyObject* list = PyList_New(0);
    bool failed = list == nullptr;
    {
        GcPause pause;
        ChunkConverter converter;
        while (!failed) {
            std::optional<ChunkList> batch;
            {
                GilRelease release;
                batch = receiver->receive();
            }
            if (!batch) break;
            ResultRelease release(*batch);
            // Python runs signal handlers only with the lock held: Ctrl-C stops the call here.
            if (PyErr_CheckSignals() != 0) {
                failed = true;
                break;
            }
            for (Chunk& c : *batch) {
                PyObject* d = converter.chunk(c);
                if (!d || PyList_Append(list, d) != 0) {
                    Py_XDECREF(d);
                    failed = true;
                    break;
                }
                Py_DECREF(d);
            }
            // A converted batch is freed soon, by the producer, so the core's copy shrinks as
            // Python's grows.
            if (!failed) spent.put(std::move(*batch));
        }
        if (!failed && PyErr_CheckSignals() != 0) failed = true;
    }
    {
        // Dropping the receiver makes the producer's next send fail, so it stops early.
        GilRelease release;
        receiver.reset();
        worker.join();
        spent.release_all();  // what came back after the producer's last batch
    }
    if (failed) {
        Py_XDECREF(list);
        return nullptr;
    }
    if (outcome.exhausted || outcome.fault || !outcome.status || !outcome.status->ok()) {
        Py_DECREF(list);
        if (outcome.exhausted || !outcome.status) return PyErr_NoMemory();
        if (outcome.fault) return raise_fault(outcome.fault);
        return to_py_err(std::move(*outcome.status).error());
    }
    return result_dict(list, elapsed_ms(start, outcome.done));
}

// ---- ChunkStreamIterator ----

namespace stream_iterator {
namespace {

struct State {
    std::unique_ptr<ChunkSource> live;  // stepped with the lock released
    ChunkList buffered;                 // stepped with the lock held
    size_t pos = 0;
    std::atomic<bool> busy{false};
    ChunkConverter converter;  // the iterator's chunks share one document_metadata dict
};

struct IterObject {
    PyObject_HEAD
    State* state;
};

const char kDoc[] =
    "Iterator over the chunks of a stream call.\n\n"
    "Each chunk becomes a dict only when it is asked for, not up front. The source is either a\n"
    "finished list, for formats that must read everything before any chunk is right, or a live\n"
    "engine iterator, so a format that truly streams is not flattened on the way.";

PyObject* iter_new(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__");
    if (!name) return nullptr;
    PyErr_Format(PyExc_TypeError, "cannot create '%U' instances", name);
    Py_DECREF(name);
    return nullptr;
}

void iter_dealloc(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    if (obj->state) release_chunks(obj->state->buffered);  // frees without allocating
    delete obj->state;  // releases the source (a live producer notices at its next send)
    obj->state = nullptr;
    PyTypeObject* tp = Py_TYPE(self);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(self);
    Py_DECREF(tp);
}

PyObject* iter_iter(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    if (obj->state->busy.load()) {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
        return nullptr;
    }
    Py_INCREF(self);
    return self;
}

PyObject* iter_step(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    State* st = obj->state;
    if (st->busy.exchange(true)) {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return nullptr;
    }
    struct Unborrow {
        State* st;
        ~Unborrow() { st->busy.store(false); }
    } unborrow{st};

    if (!st->live) {
        if (st->pos >= st->buffered.size()) return nullptr;
        Chunk c = std::move(st->buffered[st->pos++]);
        PyObject* d = st->converter.chunk(c);
        release_tree(c.metadata);
        return d;
    }
    auto r = call_released([&] { return st->live->next(); });
    if (!r) return nullptr;           // fault, exhaustion or interrupt raised
    if (!*r) return nullptr;          // end of iteration
    Result<Chunk>& item = **r;
    if (!item.ok()) return to_py_err(std::move(item).error());
    PyObject* d = st->converter.chunk(item.value());
    release_tree(item.value().metadata);
    return d;
}

PyObject* iter_next(PyObject* self) {
    return guarded_entry([&] { return iter_step(self); });
}

// A class over this engine's iterator objects: `name` is its full type name, `doc` its
// docstring. Not subclassable, no instance dictionary.
PyObject* make_type(const char* name, const char* doc) {
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&iter_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&iter_dealloc)},
        {Py_tp_iter, reinterpret_cast<void*>(&iter_iter)},
        {Py_tp_iternext, reinterpret_cast<void*>(&iter_next)},
        {Py_tp_doc, const_cast<char*>(doc)},
        {0, nullptr},
    };
    PyType_Spec spec = {name, sizeof(IterObject), 0, Py_TPFLAGS_DEFAULT, slots};
    if (std::strchr(name, '.')) return PyType_FromSpec(&spec);
    // A name without a module: the interpreter warns that such a type has no __module__; it is
    // made with that warning ignored and reports "builtins", as a built-in type would.
    PyObject* warnings = PyImport_ImportModule("warnings");
    PyObject* guard = warnings ? PyObject_CallMethod(warnings, "catch_warnings", nullptr) : nullptr;
    PyObject* entered = guard ? PyObject_CallMethod(guard, "__enter__", nullptr) : nullptr;
    PyObject* filtered = entered ? PyObject_CallMethod(warnings, "simplefilter", "s", "ignore") : nullptr;
    PyObject* type = filtered ? PyType_FromSpec(&spec) : nullptr;
    if (entered) {
        PyObject *et, *ev, *tb;
        PyErr_Fetch(&et, &ev, &tb);
        PyObject* left = PyObject_CallMethod(guard, "__exit__", "OOO", Py_None, Py_None, Py_None);
        if (!left) Py_CLEAR(type);
        Py_XDECREF(left);
        if (et) PyErr_Restore(et, ev, tb);
    }
    if (type) {
        PyObject* module = PyUnicode_FromString("builtins");
        if (!module || PyObject_SetAttrString(type, "__module__", module) < 0) Py_CLEAR(type);
        Py_XDECREF(module);
    }
    Py_XDECREF(filtered);
    Py_XDECREF(entered);
    Py_XDECREF(guard);
    Py_XDECREF(warnings);
    return type;
}

PyObject* iterator_type() {
    static PyObject* type = make_type("py_brevora._native.ChunkStreamIterator", kDoc);
    return type;
}

// Named classes made at registration; their names and docstrings live as long as the process.
std::vector<std::pair<std::string, PyObject*>>& named_types() {
    static std::vector<std::pair<std::string, PyObject*>> made;
    return made;
}

PyObject* make(State* st, PyObject* type) {
    if (!type) {
        delete st;
        return nullptr;
    }
    IterObject* obj = PyObject_New(IterObject, reinterpret_cast<PyTypeObject*>(type));
    if (!obj) {
        delete st;
        return nullptr;
    }
    obj->state = st;
    return reinterpret_cast<PyObject*>(obj);
}

PyObject* make(State* st) { return make(st, iterator_type()); }

}  // namespace

PyObject* from_engine(std::unique_ptr<ChunkSource> source) {
    auto* st = new State;
    st->live = std::move(source);
    return make(st);
}

bool register_class(Registrar& r, const char* name, const char* doc) {
    PyObject* type = make_type(name, doc);
    if (!type) return false;
    named_types().emplace_back(name, type);
    Py_INCREF(type);  // one reference kept for making instances
    return r.add_object(name, type);
}

PyObject* from_engine_as(const char* name, std::unique_ptr<ChunkSource> source) {
    PyObject* type = nullptr;
    for (auto& [n, t] : named_types())
        if (n == name) type = t;
    if (!type) {
        PyErr_Format(PyExc_RuntimeError, "iterator class %s is not registered", name);
        return nullptr;
    }
    auto* st = new State;
    st->live = std::move(source);
    return make(st, type);
}

PyObject* from_list(ChunkList chunks) {
    auto* st = new State;
    st->buffered = std::move(chunks);
    return make(st);
}

}  // namespace stream_iterator
}  // namespace brevora::py
