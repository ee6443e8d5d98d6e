// Containment of an internal fault: a reader that unwinds with an exception is reported as the
// Parse error "internal parser panic: {}" instead of taking the caller down.
#pragma once

#include <exception>

#include "error.h"

namespace brevora {

template <typename F>
auto fault_guard(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        return internal_panic_error(std::current_exception());
    }
}

}  // namespace brevora
