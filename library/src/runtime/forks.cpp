#include "runtime/forks.h"

#include <pthread.h>

#include <atomic>
#include <iterator>

namespace brevora::runtime::forks {

namespace {

// A handful of process-wide locks; the table never shrinks.
constexpr size_t MAX_HELD = 8;

struct Held {
    std::mutex table;  // guards `locks`; taken first in the prepare handler
    std::mutex* locks[MAX_HELD] = {};
    size_t count = 0;
};

Held& held() noexcept {
    static Held h;
    return h;
}

std::atomic<uint64_t> g_generation{0};

// Always in the same order, so two forking threads cannot deadlock over them.
void prepare() noexcept {
    Held& h = held();
    h.table.lock();
    for (size_t i = 0; i < h.count; ++i) h.locks[i]->lock();
}

void release() noexcept {
    Held& h = held();
    for (size_t i = h.count; i-- > 0;) h.locks[i]->unlock();
    h.table.unlock();
}

void in_child() noexcept {
    release();
    g_generation.fetch_add(1, std::memory_order_relaxed);
}

bool installed() noexcept {
    static const bool ok = pthread_atfork(prepare, release, in_child) == 0;
    return ok;
}

}  // namespace

bool hold_across_fork(std::mutex& mu) noexcept {
    if (!installed()) return false;
    Held& h = held();
    std::lock_guard lock(h.table);
    for (size_t i = 0; i < h.count; ++i)
        if (h.locks[i] == &mu) return true;
    if (h.count == std::size(h.locks)) return false;
    h.locks[h.count++] = &mu;
    return true;
}

std::mutex& thread_starts() noexcept {
    static std::mutex mu;
    static const bool held = hold_across_fork(mu);
    (void)held;
    return mu;
}

uint64_t generation() noexcept {
    (void)installed();
    return g_generation.load(std::memory_order_relaxed);
}

}  // namespace brevora::runtime::forks
