// The one error type of the core and the text of a caught internal fault.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace brevora {

// A failure of a core call. `Io` carries the operating system's description already formatted as
// "{description} (os error {n})" in `message`, and the number in `os_errno`. `OutOfMemory` is
// memory exhaustion caught on its way out of a call; the bindings raise it as MemoryError.
struct ChunkError {
    enum class Kind { Unsupported, InvalidArgument, Parse, Io, OutOfMemory };

    Kind kind = Kind::Parse;
    std::string message;
    int os_errno = 0;

    ChunkError() = default;
    ChunkError(Kind k, std::string msg, int err = 0) : kind(k), message(std::move(msg)), os_errno(err) {}
    // A reader's failure text: Parse, unless its entry point reports it as another kind.
    explicit ChunkError(std::string msg) : message(std::move(msg)) {}

    static ChunkError unsupported(std::string msg) { return {Kind::Unsupported, std::move(msg), 0}; }
    static ChunkError invalid_argument(std::string msg) { return {Kind::InvalidArgument, std::move(msg), 0}; }
    static ChunkError parse(std::string msg) { return {Kind::Parse, std::move(msg), 0}; }
    // An I/O error from errno: the message is the system's text followed by " (os error {n})".
    static ChunkError io(int err);
    // An I/O error with a text of its own, such as one naming what could not be read.
    static ChunkError io(int err, std::string msg) { return {Kind::Io, std::move(msg), err}; }
    // Made without allocating (the text fits the string's inline buffer), so it can be made
    // while memory is exhausted.
    static ChunkError out_of_memory() noexcept { return {Kind::OutOfMemory, "out of memory", 0}; }

    // "unsupported: {}", "invalid argument: {}", "parse error: {}", "io error: {}", and
    // "out of memory" alone.
    std::string display() const;

    bool operator==(const ChunkError&) const = default;
};

// The text of a caught internal fault: the exception's own text when it carries one
// (std::exception::what(), a thrown std::string or C string), else "unknown panic payload".
std::string panic_message(std::exception_ptr payload);

// Whether a caught fault is memory exhaustion (std::bad_alloc and what derives from it).
bool is_out_of_memory(const std::exception_ptr& payload) noexcept;

// The error for a fault caught by a fault guard: OutOfMemory for exhaustion (also when making the
// text runs out of memory), else "internal parser panic: {}" as a Parse error. Never throws.
ChunkError internal_panic_error(std::exception_ptr payload) noexcept;

}  // namespace brevora
