/*
 * Asks the system to resolve a path, and compares resolved paths as plain text, touching no file.
 */
#include "base/local_path.h"

#include <cstdlib>
#include <memory>

namespace brevora {

std::optional<std::string> real_path(std::string_view path) {
    // c_str() would end at a NUL and resolve a shorter path.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string p(path);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool path_within(std::string_view inner, std::string_view folder) {
    if (folder.empty() || inner.empty()) return false;
    // The root ends in its own separator, so the last test would fail "/etc" on its 'e'.
    if (folder == "/") return inner.front() == '/';
    if (inner.substr(0, folder.size()) != folder) return false;
    return inner.size() == folder.size() || inner[folder.size()] == '/';
}

}  // namespace brevora
