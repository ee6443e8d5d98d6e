// The extension module `_native`: made once per process and filled, format by format in the
// format table's order, by each format's family, then the bytes functions.
#include "format_table.h"
#include "interpreter_exit.h"
#include "pyapi.h"
#include "registry.h"
#include "results.h"

namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyObject* g_module = nullptr;       // the one module object of this process
int64_t g_interpreter_id = -1;      // the interpreter that first imported it

bool register_format(brevora::py::Registrar& r, const brevora::formats::Format& f) {
    using brevora::formats::Family;
    namespace families = brevora::py::families;
    switch (f.python.family) {
        case Family::Document: return families::register_document(r, f);
        case Family::Paragraph: return families::register_paragraph(r, f);
        case Family::Table: return families::register_table(r, f);
        case Family::Workbook: return families::register_workbook(r, f);
    }
    return false;
}

const char* family_name(brevora::formats::Family family) {
    using brevora::formats::Family;
    switch (family) {
        case Family::Document: return "document";
        case Family::Paragraph: return "paragraph";
        case Family::Table: return "table";
        case Family::Workbook: return "workbook";
    }
    return "";
}

// __formats__: the table as the stub generator reads it, one dict per format with its "name",
// "family", "picture_args" ("modes" or "sheet") and "description". A dunder, so it stays out of
// __all__ and the module's own names.
bool add_format_info(PyObject* module) {
    const auto table = brevora::format_table();
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(table.size()));
    if (!tuple) return false;
    Py_ssize_t i = 0;
    for (const brevora::formats::Format* f : table) {
        const auto& py = f->python;
        PyObject* d = Py_BuildValue(
            "{s:s#,s:s,s:s,s:s#}", "name", f->name.data(), static_cast<Py_ssize_t>(f->name.size()), "family",
            family_name(py.family), "picture_args",
            py.picture_args == brevora::formats::PictureArgs::Sheet ? "sheet" : "modes", "description",
            py.description.data(), static_cast<Py_ssize_t>(py.description.size()));
        if (!d) {
            Py_DECREF(tuple);
            return false;
        }
        if (PyTuple_SetItem(tuple, i++, d) != 0) {  // steals d
            Py_DECREF(tuple);
            return false;
        }
    }
    if (PyModule_AddObject(module, "__formats__", tuple) != 0) {
        Py_DECREF(tuple);
        return false;
    }
    return true;
}

// The order of the names in the module is fixed: the table's order, then the bytes functions.
bool populate(brevora::py::Registrar& r) {
    for (const brevora::formats::Format* f : brevora::format_table())
        if (!register_format(r, *f)) return false;
    return brevora::py::dispatch_bytes::register_functions(r) && add_format_info(r.module());
}

}  // namespace

extern "C" PyMODINIT_FUNC PyInit__native(void) {
    PyInterpreterState* interp = PyInterpreterState_Get();
    if (!interp) return nullptr;
    int64_t id = PyInterpreterState_GetID(interp);
    if (id < 0) return nullptr;
    if (g_interpreter_id >= 0 && g_interpreter_id != id) {
        PyErr_SetString(PyExc_ImportError, "py_brevora._native does not support sub-interpreters");
        return nullptr;
    }
    if (g_module) {
        Py_INCREF(g_module);
        return g_module;
    }
    if (!brevora::py::prepare_conversions() || !brevora::py::interpreter_exit::watch()) return nullptr;
    PyObject* m = PyModule_Create(&module_def);
    if (!m) return nullptr;
    brevora::py::Registrar registrar(m);
    if (!populate(registrar)) {
        Py_DECREF(m);  // discarded: a later import tries again
        return nullptr;
    }
    g_interpreter_id = id;
    Py_INCREF(m);
    g_module = m;
    return m;
}
