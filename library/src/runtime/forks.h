// What the library keeps across fork(). A child made by fork has only the thread that forked: a
// lock another thread held at that moment stays held there for good, and a thread the parent
// started (a stream's producer, the kept threads) does not exist. So every lock the library keeps
// for the whole process is taken before the fork and released on both sides, and what lives on a
// parent's thread can tell that it is in a child.
#pragma once

#include <cstdint>
#include <mutex>

namespace brevora::runtime::forks {

// Holds `mu` across every later fork: taken just before, released in parent and child. For
// process-wide locks held briefly (a lock held for long delays every fork by that much). False
// when it cannot be watched (the handler could not be installed, or the table is full); the
// caller must then not rely on `mu` in a child.
bool hold_across_fork(std::mutex& mu) noexcept;

// Held around each thread the library starts, and across fork. Starting a thread may reuse the
// stack of one that ended, whose thread-local blocks the C library frees as it starts the new
// one: a child forked in between would find that stack among the parent's, its blocks not yet
// marked freed, and free them again when it gives the stack back.
std::mutex& thread_starts() noexcept;

// How many forks lie between the process that started the library and this one: 0 in the first
// process, one more in each child. Something made on a thread of its own compares it with the
// value at its making: a different one means its thread stayed in the parent.
uint64_t generation() noexcept;

}  // namespace brevora::runtime::forks
