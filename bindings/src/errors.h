// Errors on their way to Python: a core ChunkError becomes the mapped exception, and a C++
// exception of the binding code itself never reaches the interpreter.
#pragma once

#include <exception>
#include <new>

#include "base/error.h"
#include "runtime/exhaustion.h"
#include "pyapi.h"

namespace brevora::py {

// Sets the Python exception mapped from a ChunkError (OutOfMemory: MemoryError). Always returns
// nullptr.
PyObject* to_py_err(ChunkError err);

// Raises the hidden BaseException subclass for a fault of the binding code itself (a reader's
// fault is already the core's error when a call returns), after reporting it on standard error;
// memory exhaustion (std::bad_alloc) is raised as MemoryError instead. Always returns nullptr;
// never throws.
PyObject* raise_fault(std::exception_ptr fault) noexcept;

// Runs a binding body: the thread is made ready for exhaustion first (MemoryError when it cannot
// be), and any C++ exception becomes a Python one (MemoryError for std::bad_alloc, the fault type
// otherwise), so none ever crosses into the interpreter.
template <typename F>
PyObject* guarded_entry(F&& body) noexcept {
    if (!runtime::make_thread_ready()) return PyErr_NoMemory();
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (...) {
        return raise_fault(std::current_exception());
    }
}

}  // namespace brevora::py
