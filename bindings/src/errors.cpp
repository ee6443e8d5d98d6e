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

namespace {

// An OSError of the subclass Python itself gives the error number (FileNotFoundError for ENOENT,
// IsADirectoryError, PermissionError, ...) carrying `errno`, made with the message as its only
// argument: strerror stays unset, so the text reads as the message alone, not "[Errno n] ...".
void raise_os_error(int err, PyObject* msg) {
    PyObject* probe = PyObject_CallFunction(PyExc_OSError, "is", err, "");
    if (!probe) return;
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(probe));
    Py_INCREF(type);
    Py_DECREF(probe);
    PyObject* exc = PyObject_CallFunctionObjArgs(type, msg, nullptr);
    PyObject* number = exc ? PyLong_FromLong(err) : nullptr;
    if (number && PyObject_SetAttrString(exc, "errno", number) == 0) PyErr_SetObject(type, exc);
    Py_XDECREF(number);
    Py_XDECREF(exc);
    Py_DECREF(type);
}

}  // namespace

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
    if (type == PyExc_OSError && err.os_errno != 0) {
        raise_os_error(err.os_errno, msg);
    } else {
        // A single argument keeps OSError from splitting the text into errno and strerror.
        PyErr_SetObject(type, msg);
    }
    Py_DECREF(msg);
    return nullptr;
}

}  // namespace brevora::py
