// The extension module `_native`: made once per process and filled by every format's register
// function in a fixed order.
#include "results.h"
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
    // The order of the names in the module is fixed: formats register in this order.
    return formats::docx::register_functions(r) &&
           formats::docx::register_images(r) &&
           formats::docx::register_markdown(r) &&
           formats::doc::register_functions(r) &&
           formats::doc::register_images(r) &&
           formats::doc::register_markdown(r) &&
           formats::csv::register_functions(r) &&
           formats::html::register_functions(r) &&
           formats::md::register_functions(r) &&
           formats::msg::register_functions(r) &&
           formats::eml::register_functions(r) &&
           formats::odf::register_functions(r) &&
           formats::json::register_functions(r) &&
           formats::epub::register_functions(r) &&
           formats::ipynb::register_functions(r) &&
           formats::rtf::register_functions(r) &&
           formats::pdf::register_functions(r) &&
           formats::ppt::register_functions(r) &&
           formats::pptx::register_functions(r) &&
           formats::txt::register_functions(r) &&
           formats::xlsx::register_functions(r) &&
           dispatch_bytes::register_functions(r);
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
    if (!brevora::py::prepare_conversions()) return nullptr;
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
