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
    // The order of the names in the module is fixed: the steps run in the registry's order.
#define BREVORA_RUN_STEP(ns, fn) if (!ns::fn(r)) return false;
    BREVORA_REGISTER_STEPS(BREVORA_RUN_STEP)
#undef BREVORA_RUN_STEP
    return true;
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
