// Iterator classes over chunk dicts made at the call (the stream functions of Word and
// PowerPoint files, old and new):
// `__next__` hands out the dicts in order with the lock held and, once past the end, ends the
// iteration again on every call; the classes cannot be called from Python.
#pragma once

#include "binding.h"
#include "pyapi.h"

namespace brevora::py::list_iterator {

// Makes the class `name` (module "py_brevora._native") and adds it to the module under that name.
bool register_class(Registrar& r, const char* name);

// A new instance of the registered class `name` over `dicts` (a list, reference stolen).
PyObject* make(const char* name, PyObject* dicts);

}  // namespace brevora::py::list_iterator
