// Python strs from the core's UTF-8 text. Used with the interpreter lock held only.
#pragma once

#include <cstddef>
#include <string_view>

#include "pyapi.h"

namespace brevora::py {

// A new reference to the interned str for `s` (metadata keys, content types): a lookup instead of
// a new str each time, and a hash every dict already knows. Process-wide.
PyObject* interned_str(std::string_view s);

// A new str from core UTF-8 text; "replace" keeps a stray bad byte from failing a whole call.
PyObject* utf8_to_py(const char* p, size_t n);

}  // namespace brevora::py
