#include "runtime/quiescence.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/forks.h"

namespace brevora::runtime::quiescence {

namespace {

struct Count {
    std::mutex mu;
    std::condition_variable still;
    uint64_t running = 0;
    uint64_t generation = 0;  // forks::generation() when `running` was last right
};

Count& count() noexcept {
    static Count c;
    static const bool held = forks::hold_across_fork(c.mu);
    (void)held;
    return c;
}

// A child made by fork has none of the threads its parent counted (the forking one was not inside
// the core: it forked).
void forget_parents_threads(Count& c) noexcept {
    const uint64_t now = forks::generation();
    if (c.generation != now) {
        c.generation = now;
        c.running = 0;
    }
}

}  // namespace

void enter() noexcept {
    Count& c = count();
    std::lock_guard lock(c.mu);
    forget_parents_threads(c);
    ++c.running;
}

void leave() noexcept {
    Count& c = count();
    std::lock_guard lock(c.mu);
    forget_parents_threads(c);
    if (c.running > 0 && --c.running == 0) c.still.notify_all();
}

void wait_until_still() noexcept {
    Count& c = count();
    std::unique_lock lock(c.mu);
    forget_parents_threads(c);
    c.still.wait(lock, [&c] { return c.running == 0; });
}

}  // namespace brevora::runtime::quiescence
