// Containment of an internal fault, the one place where a reader's exception becomes an error: a
// reader that unwinds with an exception is reported as the Parse error "internal parser panic: {}"
// instead of taking the caller down. Memory exhaustion is not a fault of the reader: it comes back
// as the OutOfMemory error. The guard runs where work enters the core: around every call the
// bindings make, around the dispatcher's four operations (its C++ callers), and around each
// producer thread's body. A reader catches for itself only where a fault has a meaning of its own
// (a workbook the spreadsheet reader cannot open, a message skipped in a mailbox).
#pragma once

#include <exception>
#include <new>

#include "base/error.h"

namespace brevora {

template <typename F>
auto fault_guard(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ChunkError::out_of_memory();
    } catch (...) {
        return internal_panic_error(std::current_exception());
    }
}

}  // namespace brevora
