// Result<T>: a value or a ChunkError, the return type of every fallible core call.
#pragma once

#include "base/error.h"
#include "base/expected.h"

namespace brevora {

template <typename T>
using Result = Expected<T, ChunkError>;

// Success without a value.
struct Unit {
    bool operator==(const Unit&) const = default;
};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace brevora
