// The powers of ten a double holds exactly, which the reader and the writer of numbers scale by.
#pragma once

#include <array>

namespace brevora::json_reader {

inline constexpr std::array<double, 23> POWERS_OF_TEN = [] {
    std::array<double, 23> t{};
    double p = 1;
    for (double& x : t) {
        x = p;
        p *= 10;
    }
    return t;
}();

}  // namespace brevora::json_reader
