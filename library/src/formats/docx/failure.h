// The Word reader's failures are the core's errors, made from their texts as Parse.
#pragma once

#include <string>

#include "base/error.h"
#include "base/expected.h"

namespace brevora::docx {

using Failure = ChunkError;

template <typename T>
using Outcome = Expected<T, Failure>;

}  // namespace brevora::docx
