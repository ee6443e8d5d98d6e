/*
 * Turns failures into ChunkError values and readable text: errno numbers through io, caught
 * exceptions through internal_panic_error. The latter tests for memory exhaustion first and only
 * then has panic_message extract a text. Both helpers rethrow the payload to learn its type, after
 * ruling out a null one, which must not be rethrown.
 */
#include "base/error.h"

#include <cstring>
#include <new>

#include <fmt/format.h>

namespace brevora {

ChunkError ChunkError::io(int err) {
    // strerror_r has two incompatible signatures; strerror under a thread-safe libc is fine here
    // because glibc's strerror returns a static table entry for known errors.
    const char* text = std::strerror(err);
    // For ENOENT on Linux this gives "No such file or directory (os error 2)", which display()
    // prefixes with "io error: ".
    return {Kind::Io, fmt::format("{} (os error {})", text, err), err};
}

std::string ChunkError::display() const {
    switch (kind) {
        case Kind::Unsupported: return "unsupported: " + message;
        case Kind::InvalidArgument: return "invalid argument: " + message;
        case Kind::Parse: return "parse error: " + message;
        case Kind::Io: return "io error: " + message;
        case Kind::OutOfMemory: return message;
    }
    // Reached only if kind holds a value outside the enumerators.
    return message;
}

std::string panic_message(std::exception_ptr payload) {
    if (!payload) return "unknown panic payload";
    try {
        std::rethrow_exception(payload);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        // A null pointer can be thrown too, and std::string must not be built from one.
        return s ? std::string(s) : std::string("unknown panic payload");
    } catch (...) {
        return "unknown panic payload";
    }
}

bool is_out_of_memory(const std::exception_ptr& payload) noexcept {
    if (!payload) return false;
    try {
        std::rethrow_exception(payload);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

ChunkError internal_panic_error(std::exception_ptr payload) noexcept {
    if (is_out_of_memory(payload)) return ChunkError::out_of_memory();
    try {
        // Joining the text can allocate and throw, which would end the process if it left this
        // noexcept function.
        return ChunkError::parse("internal parser panic: " + panic_message(std::move(payload)));
    } catch (...) {  // the text itself could not be made
        return ChunkError::out_of_memory();
    }
}

}  // namespace brevora
