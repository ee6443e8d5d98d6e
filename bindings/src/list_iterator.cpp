#include "list_iterator.h"

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace brevora::py::list_iterator {

namespace {

struct IterObject {
    PyObject_HEAD
    PyObject* dicts;  // list
    Py_ssize_t pos;  // a step runs with the interpreter lock held and calls no Python code, so
                     // no other step can overlap it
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
        Py_CLEAR(obj->dicts);  // handed out: the list is no longer needed
        return nullptr;
    }
    PyObject* item = PyList_GetItem(obj->dicts, obj->pos++);
    Py_XINCREF(item);
    return item;
}

// The class objects, made once at registration.
std::vector<std::pair<std::string, PyObject*>>& classes() {
    static std::vector<std::pair<std::string, PyObject*>> made;
    return made;
}

PyObject* make_class(const char* name) {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(&iter_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(&iter_dealloc)},
        {Py_tp_iter, reinterpret_cast<void*>(&iter_iter)},
        {Py_tp_iternext, reinterpret_cast<void*>(&iter_next)},
        {0, nullptr},
    };
    // The type keeps pointing at its spec's name, so names never move once made.
    static std::deque<std::string> names;
    names.push_back(std::string("py_brevora._native.") + name);
    auto* spec = new PyType_Spec{names.back().c_str(), sizeof(IterObject), 0, Py_TPFLAGS_DEFAULT, slots};
    return PyType_FromSpec(spec);
}

PyObject* class_for(const char* name) {
    for (auto& [n, type] : classes())
        if (n == name) return type;
    return nullptr;
}

}  // namespace

bool register_class(Registrar& r, const char* name) {
    PyObject* type = make_class(name);
    if (!type) return false;
    classes().emplace_back(name, type);
    Py_INCREF(type);  // one reference kept for making instances
    return r.add_object(name, type);
}

PyObject* make(const char* name, PyObject* dicts) {
    PyObject* type = class_for(name);
    IterObject* obj = type ? PyObject_New(IterObject, reinterpret_cast<PyTypeObject*>(type)) : nullptr;
    if (!obj) {
        Py_DECREF(dicts);
        return nullptr;
    }
    obj->dicts = dicts;
    obj->pos = 0;
    return reinterpret_cast<PyObject*>(obj);
}

}  // namespace brevora::py::list_iterator
