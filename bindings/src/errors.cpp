#include "errors.h"

#include <cstdio>
#include <string>

#include "convert.h"

namespace brevora::py {

namespace {

PyObject* fault_type() {
    // Derived from BaseException so a broad `except Exception` does not swallow an internal fault.
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "py_brevora._native.NativeFault", "An unexpected failure inside the native engine.", PyExc_BaseException,
        nullptr);
    return type;
}

}  // namespace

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

}  // namespace brevora::py
