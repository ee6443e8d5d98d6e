// A count of the steps this thread has taken in the searches that hostile input could drive past
// linear cost (a comment's end, the partner of an inline marker, a ZIP entry by name). Tests take
// its difference across a call and compare it with the input's size, so a quadratic search shows
// as a number, not as a slow run.
#pragma once

#include <cstdint>

namespace brevora::work_meter {

namespace detail {
inline thread_local uint64_t steps = 0;
}  // namespace detail

// Callers add a local tally once per search or per line, not per byte.
inline void add(uint64_t n) noexcept { detail::steps += n; }

inline uint64_t steps() noexcept { return detail::steps; }

}  // namespace brevora::work_meter
