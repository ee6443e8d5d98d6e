/*
 * Turns a refused path into an InvalidArgument error that quotes the path as given; no file is
 * opened here.
 */
#include "formats/entry.h"

#include <fmt/format.h>

namespace brevora::formats {

Status expect_extension(std::string_view path, std::string_view ext) {
    if (ends_with_ci(path, ext)) return ok_status();
    return ChunkError::invalid_argument(fmt::format("Expected {} file path, got: {}", ext, path));
}

// The test itself was run by the caller; `format` only supplies the message's extension list.
Result<bool> expect_kind(bool accepted, std::string_view kind, const Format& format, std::string_view path) {
    if (accepted) return true;
    return ChunkError::invalid_argument(
        fmt::format("Expected a {} file ({}), got: {}", kind, format.dotted_list(), path));
}

}  // namespace brevora::formats
