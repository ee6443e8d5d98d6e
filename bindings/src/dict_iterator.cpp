#include "dict_iterator.h"

#include <deque>
#include <utility>
#include <vector>

#include "engine.h"

namespace brevora::py {

namespace {

struct IterObject {
    PyObject_HEAD
    PyObject* dicts;  // list; cleared once handed out
    Py_ssize_t pos;   // a step holds the interpreter lock and calls no Python code, so steps never overlap
};

PyObject* iter_new(PyTypeObject* type, PyObject*, PyObject*) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__");
    if (!name) return nullptr;
    PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name);
    Py_DECREF(name);
    return nullptr;
}

void iter_dealloc(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    Py_CLEAR(obj->dicts);
    PyTypeObject* tp = Py_TYPE(self);
    auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free_fn(self);
    Py_DECREF(tp);
}

PyObject* iter_iter(PyObject* self) {
    Py_INCREF(self);
    return self;
}

PyObject* iter_next(PyObject* self) {
    auto* obj = reinterpret_cast<IterObject*>(self);
    if (!obj->dicts) return nullptr;
    if (obj->pos >= PyList_Size(obj->dicts)) {
        Py_CLEAR(obj->dicts);
        return nullptr;
    }
    PyObject* item = PyList_GetItem(obj->dicts, obj->pos++);
    Py_XINCREF(item);
    return item;
}

// The classes made so far, by name; each keeps one reference for making instances.
std::vector<std::pair<std::string, PyObject*>>& classes() {
    static std::vector<std::pair<std::string, PyObject*>> made;
    return made;
}

PyObject* class_for(const std::string& name) {
    for (auto& [n, type] : classes())
        if (n == name) return type;
    return nullptr;
}

PyObject* make_iterator(const std::string& class_name, PyObject* dicts) {
    PyObject* type = class_for(class_name);
    IterObject* obj = type ? PyObject_New(IterObject, reinterpret_cast<PyTypeObject*>(type)) : nullptr;
    if (!obj) {
        Py_DECREF(dicts);
        if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "iterator class %s is not registered", class_name.c_str());
        return nullptr;
    }
    obj->dicts = dicts;
    obj->pos = 0;
    return reinterpret_cast<PyObject*>(obj);
}

}  // namespace

bool add_dict_iterator_class(Registrar& r, const char* name) {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&iter_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&iter_dealloc)},
        {Py_tp_iter, reinterpret_cast<void*>(&iter_iter)},
        {Py_tp_iternext, reinterpret_cast<void*>(&iter_next)},
        {0, nullptr},
    };
    // A type keeps pointing at its spec's name and slots, so both live for the process.
    static std::deque<std::string> names;
    static std::deque<PyType_Spec> specs;
    names.push_back(std::string("py_brevora._native.") + name);
    specs.push_back(PyType_Spec{names.back().c_str(), sizeof(IterObject), 0, Py_TPFLAGS_DEFAULT, slots});
    PyObject* type = PyType_FromSpec(&specs.back());
    if (!type) return false;
    classes().emplace_back(name, type);
    Py_INCREF(type);
    return r.add_object(name, type);
}

FunctionDef dict_stream_function(std::string name, std::string mode, PathChunker chunk, std::string class_name) {
    FunctionDef def = mode_function(std::move(name), mode, chunk);  // for its parameters
    def.body = [mode, chunk, class_name](Args& a) -> PyObject* {
        const std::string& path = a.str(0);
        uint64_t window = kDefaultWindowSize, overlap = kDefaultOverlap;
        uint64_t sentences = kDefaultSentencesPerChunk, paragraphs = kDefaultParagraphsPerPage;
        if (mode == "sentence") sentences = a.u64(1);
        if (mode == "page_aware") paragraphs = a.u64(1);
        if (mode == "sliding_window") {
            window = a.u64(1);
            overlap = a.u64(2);
        }
        auto r = call_released([&] { return chunk(path, mode, window, overlap, sentences, paragraphs); });
        if (!r) return nullptr;
        if (!r->ok()) return to_py_err(std::move(*r).error());
        ResultRelease release(r->value());
        PyObject* dicts = chunks_to_pylist_consume(r->value());
        if (!dicts) return nullptr;
        return make_iterator(class_name, dicts);
    };
    return def;
}

}  // namespace brevora::py
