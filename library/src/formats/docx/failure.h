// The Word reader's failures travel as message texts, wrapped so a text result and a message
// never mix.
#pragma once

#include <string>

#include "base/expected.h"

namespace brevora::docx {

struct Failure {
    std::string message;
};

template <typename T>
using Outcome = Expected<T, Failure>;

}  // namespace brevora::docx
