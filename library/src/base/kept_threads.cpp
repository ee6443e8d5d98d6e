#include "base/kept_threads.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "base/exhaustion.h"

namespace brevora::kept_threads {

namespace {

// Each idle thread may keep a large file's buffers (base/file_io, the JSON reader), so only a few
// wait; the rest end after their job.
constexpr size_t kMaxIdle = 4;

struct Worker {
    std::mutex mu;
    std::condition_variable wake;
    std::function<void()> job;  // empty while the worker waits
};

struct Pool {
    std::mutex mu;
    Worker* idle[kMaxIdle] = {};
    size_t count = 0;
};

// Never freed: idle threads wait on it until the process ends. A child made by fork has none of
// the parent's threads and may find the lock held by one of them, so it drops the pool (leaving
// it allocated) and makes its own on first use.
std::atomic<Pool*> g_pool{nullptr};

Pool* pool() noexcept {
    static const bool watched = pthread_atfork(nullptr, nullptr, [] { g_pool.store(nullptr); }) == 0;
    if (!watched) return nullptr;  // a fork could hand a job to a thread its child lacks
    Pool* p = g_pool.load(std::memory_order_acquire);
    if (p) return p;
    Pool* fresh = new (std::nothrow) Pool;
    if (!fresh) return nullptr;
    if (g_pool.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return p;
}

// False when enough threads already wait: the caller then ends.
bool park(Pool* home, Worker* w) noexcept {
    std::lock_guard lock(home->mu);
    if (home->count == kMaxIdle) return false;
    home->idle[home->count++] = w;
    return true;
}

void work(Worker* w, Pool* home) noexcept {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(w->mu);
            w->wake.wait(lock, [w] { return static_cast<bool>(w->job); });
            job.swap(w->job);
        }
        make_thread_ready();
        job();
        job = nullptr;
        if (!park(home, w)) break;
    }
    delete w;
}

}  // namespace

bool run(std::function<void()> job) noexcept {
    if (!job) return false;
    Pool* p = pool();
    if (!p) return false;
    Worker* w = nullptr;
    {
        std::lock_guard lock(p->mu);
        if (p->count > 0) w = p->idle[--p->count];
    }
    if (w) {
        {
            std::lock_guard lock(w->mu);
            w->job.swap(job);
        }
        w->wake.notify_one();
        return true;
    }
    // A thread started while memory is short may find no room for its thread-local storage,
    // which ends the process.
    if (thread_room_is_short()) return false;
    w = new (std::nothrow) Worker;
    if (!w) return false;
    w->job.swap(job);  // found at once by the new thread
    try {
        std::thread(work, w, p).detach();
    } catch (...) {  // out of threads, or of memory for the thread's state
        delete w;
        return false;
    }
    return true;
}

}  // namespace brevora::kept_threads
