// The extension module `_native`: made once per process and filled by every format's register
// function in a fixed order.
#include "engine.h"
#include "pyapi.h"
#include "registry.h"

namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyObject* g_module = nullptr;       // the one module object of this process
int64_t g_interpreter_id = -1;      // the interpreter that first imported it

bool populate(brevora::py::Registrar& r) {
    using namespace brevora::py;
    // Formats register in this order; a format not built yet has no step here.
    return extensions::docx::chunkers::register_functions(r) &&  // 1: DOCX first
           extensions::docx::chunkers::register_images(r) &&
           extensions::docx::chunkers::register_markdown(r) &&
           extensions::doc::chunkers::register_functions(r) &&   // 2: DOC
           extensions::doc::chunkers::register_images(r) &&
           extensions::doc::chunkers::register_markdown(r) &&
           extensions::csv::chunkers::register_functions(r) &&   // 7
           extensions::html::register_functions(r) &&            // 8
           extensions::md::chunkers::register_functions(r) &&   // 9
           extensions::msg::register_functions(r) &&             // 10
           extensions::eml::register_functions(r) &&             // 11
           extensions::odf::register_functions(r) &&            // 12
           extensions::json::chunkers::register_functions(r) && // 13
           extensions::epub::register_functions(r) &&           // 14
           extensions::ipynb::register_functions(r) &&          // 15
           extensions::rtf::chunkers::register_functions(r) &&  // 16
           extensions::pdf::register_functions(r) &&            // PDF
           extensions::ppt::register_functions(r) &&            // 18
           extensions::pptx::register_functions(r) &&           // 19
           extensions::txt::chunkers::register_functions(r) &&  // 20
           extensions::xlsx::chunkers::register_functions(r) && // 21
           dispatch_bytes::register_functions(r);               // 22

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
    if (!brevora::py::prepare_engine()) return nullptr;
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
