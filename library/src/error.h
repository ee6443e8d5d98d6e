// The one error type of the core and the text of a caught internal fault.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace brevora {

// A failure of a core call. `Io` carries the operating system's description already formatted as
// "{description} (os error {n})" in `message`, and the number in `os_errno`.
struct ChunkError {
    enum class Kind { Unsupported, InvalidArgument, Parse, Io };

    Kind kind = Kind::Parse;
    std::string message;
    int os_errno = 0;

    static ChunkError unsupported(std::string msg) { return {Kind::Unsupported, std::move(msg), 0}; }
    static ChunkError invalid_argument(std::string msg) { return {Kind::InvalidArgument, std::move(msg), 0}; }
    static ChunkError parse(std::string msg) { return {Kind::Parse, std::move(msg), 0}; }
    // An I/O error from errno: the message is the system's text followed by " (os error {n})".
    static ChunkError io(int err);

    // "unsupported: {}", "invalid argument: {}", "parse error: {}", "io error: {}".
    std::string display() const;

    bool operator==(const ChunkError&) const = default;
};

// The text of a caught internal fault: the exception's own text when it carries one
// (std::exception::what(), a thrown std::string or C string), else "unknown panic payload".
std::string panic_message(std::exception_ptr payload);

// "internal parser panic: {}" as a Parse error, for the fault guards.
ChunkError internal_panic_error(std::exception_ptr payload);

}  // namespace brevora
