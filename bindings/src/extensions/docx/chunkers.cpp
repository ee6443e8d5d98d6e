// Python functions of Word packages: one table drives the mode chunkers, their stream and picture
// variants; the stream functions hand out the chunk dicts made at the call through iterator
// classes of one type spec.
#include <deque>
#include <string>
#include <vector>

#include "engine.h"
#include "formats/docx/docx.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::extensions::docx::chunkers {

namespace {

// One row per function: its name, the mode it passes, and for a stream function its class.
struct Row {
    const char* name;
    const char* mode;
    const char* iterator_class;  // stream functions only
};

// Every function in registration order.
constexpr Row kPlain[] = {
    {"chunk_docx", "structural", nullptr},
    {"chunk_docx_section", "section", nullptr},
    {"chunk_docx_semantic", "semantic", nullptr},
    {"chunk_docx_sliding_window", "sliding_window", nullptr},
    {"chunk_docx_sentence", "sentence", nullptr},
    {"chunk_docx_page_aware", "page_aware", nullptr},
};
constexpr Row kStreams[] = {
    {"chunk_docx_structural_stream", "structural", "DocxStructuralIterator"},
    {"chunk_docx_section_stream", "section", "DocxSectionIterator"},
    {"chunk_docx_semantic_stream", "semantic", "DocxSemanticIterator"},
    {"chunk_docx_sliding_window_stream", "sliding_window", "DocxSlidingWindowIterator"},
    {"chunk_docx_sentence_stream", "sentence", "DocxSentenceIterator"},
    {"chunk_docx_page_aware_stream", "page_aware", "DocxPageAwareIterator"},
};
constexpr Row kImages[] = {
    {"chunk_docx_structural_with_images", "structural", nullptr},
    {"chunk_docx_section_with_images", "section", nullptr},
    {"chunk_docx_semantic_with_images", "semantic", nullptr},
    {"chunk_docx_sliding_window_with_images", "sliding_window", nullptr},
    {"chunk_docx_sentence_with_images", "sentence", nullptr},
    {"chunk_docx_page_aware_with_images", "page_aware", nullptr},
};

// ---- iterator classes: a list of chunk dicts and the position of the next one ----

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

PyObject* class_for(const std::string& name) {
    for (auto& [n, type] : classes())
        if (n == name) return type;
    return nullptr;
}

// Wraps the dicts in an instance of the class; an internal fault if that fails.
PyObject* make_iterator(const std::string& class_name, PyObject* dicts) {
    PyObject* type = class_for(class_name);
    IterObject* obj = type ? PyObject_New(IterObject, reinterpret_cast<PyTypeObject*>(type)) : nullptr;
    if (!obj) {
        Py_DECREF(dicts);
        return nullptr;
    }
    obj->dicts = dicts;
    obj->pos = 0;
    return reinterpret_cast<PyObject*>(obj);
}

FunctionDef stream_def(const Row& row) {
    const std::string mode = row.mode;
    const std::string cls = row.iterator_class;
    return mode_function_with(row.name, row.mode, [mode, cls](const std::string& path, const ModeSizes& s) -> PyObject* {
        auto r = call_released([&] {
            return brevora::docx::chunk(path, mode, s.window_size, s.overlap, s.sentences_per_chunk,
                                        s.paragraphs_per_page);
        });
        if (!r) return nullptr;
        if (!r->ok()) return to_py_err(std::move(*r).error());
        PyObject* dicts = chunks_to_pylist_consume(r->value());
        if (!dicts) return nullptr;
        return make_iterator(cls, dicts);
    });
}

FunctionDef images_def(const Row& row) {
    const std::string mode = row.mode;
    return mode_function_with(row.name, row.mode, [mode](const std::string& path, const ModeSizes& s) {
        return run_with_images([&] {
            return brevora::docx::chunk_with_images(path, mode, s.window_size, s.overlap, s.sentences_per_chunk,
                                                    s.paragraphs_per_page);
        });
    });
}

FunctionDef markdown_with_images_def() {
    FunctionDef def = markdown_function("docx_to_markdown_with_images", nullptr);
    def.body = [](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return brevora::docx::to_markdown_with_images(a.str(0)); });
    };
    return def;
}

}  // namespace

bool register_functions(Registrar& r) {
    for (const Row& row : kPlain)
        if (!r.add_function(mode_function(row.name, row.mode, &brevora::docx::chunk))) return false;
    for (const Row& row : kStreams)
        if (!r.add_function(stream_def(row))) return false;
    for (const Row& row : kStreams) {
        PyObject* type = make_class(row.iterator_class);
        if (!type) return false;
        classes().emplace_back(row.iterator_class, type);
        Py_INCREF(type);  // one reference kept for making instances
        if (!r.add_object(row.iterator_class, type)) return false;
    }
    return true;
}

bool register_images(Registrar& r) {
    for (const Row& row : kImages)
        if (!r.add_function(images_def(row))) return false;
    return true;
}

bool register_markdown(Registrar& r) {
    return r.add_function(markdown_function("docx_to_markdown", &brevora::docx::to_markdown)) &&
           r.add_function(markdown_with_images_def());
}

}  // namespace brevora::py::extensions::docx::chunkers
