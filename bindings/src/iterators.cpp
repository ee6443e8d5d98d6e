#include "iterators.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/exhaustion.h"
#include "runtime/kept_memory.h"
#include "convert.h"
#include "errors.h"
#include "iterator_doc.h"

namespace brevora::py::iterators {

namespace {

// An iterator over core chunks, converted as they are asked for: a live source or a list.
struct State {
    std::unique_ptr<ChunkSource> live;  // stepped with the lock released
    // A live step's result taken off the source when a signal handler raised right after: handed
    // out by the next step instead of being lost.
    std::optional<std::optional<Result<Chunk>>> taken;
    // A chunk converted but not yet handed out: a signal handler that raised before it could be
    // keeps it for the next step.
    PyObject* ready = nullptr;
    ChunkList buffered;                 // without a live source, stepped with the lock held
    size_t pos = 0;
    std::atomic<bool> busy{false};
    ChunkConverter converter;  // the iterator's chunks share one document_metadata dict
    // Taken before the stream's call: the stream is a call that ends with its iterator.
    uint64_t large_mark = runtime::kept_memory::large_mark();
};

// Either `state` (chunks) or `dicts` (made at the call): an iterator over dicts needs nothing
// beyond the object.
struct IterObject {
    PyObject_HEAD
    State* state;
    PyObject* dicts;  // a list, handed out as it is; dropped once past its end
    Py_ssize_t pos;   // into dicts
};

// The classes refuse to be called, each family with its own long-standing text.
PyObject* refuse_new(PyTypeObject* type, const char* format) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__");
    if (!name) return nullptr;
    PyErr_Format(PyExc_TypeError, format, name);
    Py_DECREF(name);
    return nullptr;
}

PyObject* source_new(PyTypeObject* type, PyObject*, PyObject*) {
    return refuse_new(type, "cannot create '%U' instances");
}

PyObject* dicts_new(PyTypeObject* type, PyObject*, PyObject*) {
    return refuse_new(type, "No constructor defined for %U");
}

void iter_dealloc(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    Py_CLEAR(obj->dicts);
    if (obj->state) {
        Py_CLEAR(obj->state->ready);
        release_chunks(obj->state->buffered);  // frees without allocating
        const uint64_t mark = obj->state->large_mark;
        delete obj->state;  // releases the source (a live producer notices at its next send)
        obj->state = nullptr;
        runtime::kept_memory::give_back_since(mark);
    }
    PyTypeObject* tp = Py_TYPE(self);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(self);
    Py_DECREF(tp);
}

PyObject* iter_iter(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    if (obj->state && obj->state->busy.load()) {
        PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
        return nullptr;
    }
    Py_INCREF(self);
    return self;
}

// The next dict made at the call. Runs with the lock held and calls no Python code but the signal
// handlers, so no other step can overlap it.
PyObject* next_made(IterObject* obj) {
    if (!obj->dicts) return nullptr;
    if (obj->pos >= PyList_Size(obj->dicts)) {
        Py_CLEAR(obj->dicts);  // handed out: the list is no longer needed
        return nullptr;
    }
    if (PyErr_CheckSignals() != 0) return nullptr;  // before the dict is taken: see next_converted
    PyObject* item = PyList_GetItem(obj->dicts, obj->pos++);
    Py_XINCREF(item);
    return item;
}

PyObject* convert_next(State* st);

// The next chunk, handed out only once the signal handlers pending have run: Python runs them at
// its next check after the step returned, and one raising there drops the chunk the step handed
// out (between the loop taking it and its body storing it); raised here, the chunk waits for the
// next step instead.
PyObject* next_converted(State* st) {
    for (;;) {
        if (!st->ready && !(st->ready = convert_next(st))) return nullptr;
        if (PyErr_CheckSignals() != 0) return nullptr;
        if (st->ready) return std::exchange(st->ready, nullptr);
        // A handler stepped the iterator itself and took the chunk: this step makes the next.
    }
}

PyObject* convert_next(State* st) {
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
        return st->converter.chunk(c);
    }
    if (!st->taken && !call_released_into([&] { return st->live->next(); }, st->taken)) {
        return nullptr;  // exhaustion or interrupt raised; a result taken meanwhile stays
    }
    std::optional<Result<Chunk>> r = std::move(*st->taken);
    st->taken.reset();
    if (!r) return nullptr;  // end of iteration
    Result<Chunk>& item = *r;
    if (!item.ok()) return to_py_err(std::move(item).error());
    return st->converter.chunk(item.value());
}

PyObject* iter_next(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    if (!obj->state) return next_made(obj);
    return guarded_entry([&] { return next_converted(obj->state); });
}

// A class over these iterator objects: `name` is its full type name (kept for the process's
// life); every one has the docstring the stub gives the iterator classes. Not subclassable, no
// instance dictionary.
PyObject* make_type(const char* name, newfunc refuse) {
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(refuse)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&iter_dealloc)},
        {Py_tp_iter, reinterpret_cast<void*>(&iter_iter)},
        {Py_tp_iternext, reinterpret_cast<void*>(&iter_next)},
        {Py_tp_doc, const_cast<char*>(ITERATOR_DOC)},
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

PyObject* stream_type() {
    static PyObject* type = make_type("py_brevora._native.ChunkStreamIterator", &source_new);
    return type;
}

// The registered classes by the name they are added under; made once, at registration.
std::vector<std::pair<std::string, PyObject*>>& registered() {
    static std::vector<std::pair<std::string, PyObject*>> made;
    return made;
}

bool add_class(Registrar& r, const char* name, PyObject* type) {
    if (!type) return false;
    registered().emplace_back(name, type);
    Py_INCREF(type);  // one reference kept for making instances
    return r.add_object(name, type);
}

PyObject* registered_type(const char* name) {
    for (auto& [n, t] : registered())
        if (n == name) return t;
    PyErr_Format(PyExc_RuntimeError, "iterator class %s is not registered", name);
    return nullptr;
}

// An instance of `type` over `st` or `dicts` (each taken; released when none can be made).
PyObject* make(PyObject* type, State* st, PyObject* dicts) {
    IterObject* obj = type ? PyObject_New(IterObject, reinterpret_cast<PyTypeObject*>(type)) : nullptr;
    if (!obj) {
        Py_XDECREF(dicts);
        delete st;
        return nullptr;
    }
    obj->state = st;
    obj->dicts = dicts;
    obj->pos = 0;
    return reinterpret_cast<PyObject*>(obj);
}

PyObject* make_live(std::unique_ptr<ChunkSource> source, PyObject* type, uint64_t large_mark) {
    auto* st = new State;
    st->live = std::move(source);
    st->large_mark = large_mark;
    return make(type, st, nullptr);
}

}  // namespace

PyObject* from_engine(std::unique_ptr<ChunkSource> source, uint64_t large_mark) {
    return make_live(std::move(source), stream_type(), large_mark);
}

PyObject* from_list(ChunkList chunks) {
    auto* st = new State;
    st->buffered = std::move(chunks);
    return make(stream_type(), st, nullptr);
}

bool register_source_class(Registrar& r, const char* name) {
    return add_class(r, name, make_type(name, &source_new));
}

PyObject* from_engine_as(const char* name, std::unique_ptr<ChunkSource> source, uint64_t large_mark) {
    PyObject* type = registered_type(name);
    if (!type) return nullptr;
    return make_live(std::move(source), type, large_mark);
}

bool register_dict_class(Registrar& r, const char* name) {
    // The type keeps pointing at its spec's name, so names never move once made.
    static std::deque<std::string> names;
    names.push_back(std::string("py_brevora._native.") + name);
    return add_class(r, name, make_type(names.back().c_str(), &dicts_new));
}

PyObject* from_dicts(const char* name, PyObject* dicts) {
    return make(registered_type(name), nullptr, dicts);
}

}  // namespace brevora::py::iterators
