#include "runtime/kept_threads.h"

#include <pthread.h>

#include <atomic>
#include <new>
#include <thread>

#include "runtime/exhaustion.h"
#include "runtime/quiescence.h"

namespace brevora::runtime::kept_threads {

namespace {

// Threads born together at the first call that needs one: enough for a few calls at once, each
// with a stage or two off its thread. No more are born later.
constexpr size_t THREADS = 8;

struct Worker {
    std::mutex mu;
    std::condition_variable wake;
    std::function<void()> job;  // empty while the worker waits
};

struct Pool {
    std::mutex mu;
    std::condition_variable parked;  // a thread is ready, or has ended
    Worker* idle[THREADS] = {};
    size_t count = 0;
    size_t unborn = 0;  // threads started that are not ready yet
    bool started = false;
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
    if (home->count == THREADS) return false;
    home->idle[home->count++] = w;
    return true;
}

// A new thread, made ready or not: parked, or to end when it is not ready or no place was left
// (false).
bool born(Pool* home, Worker* w, bool ready) noexcept {
    const bool kept = ready && park(home, w);
    std::lock_guard lock(home->mu);
    --home->unborn;
    home->parked.notify_all();
    return kept;
}

void work(Worker* w, Pool* home) noexcept {
    // All the thread's own state (the C++ runtime's, ours, the loaded libraries') is made now,
    // while the room checked before the start is still there, not in the middle of a job; a
    // thread that finds no room for it ends at once.
    if (!born(home, w, make_thread_ready())) {
        delete w;
        return;
    }
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(w->mu);
            w->wake.wait(lock, [w] { return static_cast<bool>(w->job); });
            job.swap(w->job);
        }
        // Only a library loaded since the birth has state left to make; the job runs even when
        // there is no room for it, as it would on its caller.
        (void)make_thread_ready();
        job();
        job = nullptr;
        quiescence::leave();  // counted by run() for the job
        if (!park(home, w)) break;
    }
    delete w;
}

// Starts a thread for `w`; false when it cannot be had, and then `w` is the caller's again.
bool start(Worker* w, Pool* home) noexcept {
    // A thread started while memory is short may find no room for its thread-local storage,
    // which ends the process.
    if (thread_room_is_short()) return false;
    try {
        std::thread(work, w, home).detach();
    } catch (...) {  // out of threads, or of memory for the thread's state
        return false;
    }
    return true;
}

// Once per pool: the threads are born and waiting before the first job is handed out. Those that
// memory did not allow are not tried again: a later call may be deep in its work. One is born at
// a time: the probe before a start must not take the room the previous thread makes its state in.
void start_all(Pool* p) noexcept {
    bool mine = false;
    {
        std::lock_guard lock(p->mu);
        if (!p->started) {
            p->started = true;
            p->unborn = THREADS;
            mine = true;
        }
    }
    if (mine) {
        size_t n = 0;
        for (; n < THREADS; ++n) {
            Worker* w = new (std::nothrow) Worker;
            if (!w || !start(w, p)) {
                delete w;
                break;
            }
            std::unique_lock lock(p->mu);
            p->parked.wait(lock, [p, n] { return p->unborn == THREADS - n - 1; });
        }
        std::lock_guard lock(p->mu);
        p->unborn -= THREADS - n;
        p->parked.notify_all();
    }
    std::unique_lock lock(p->mu);
    p->parked.wait(lock, [p] { return p->unborn == 0; });
}

}  // namespace

bool run(std::function<void()> job) noexcept {
    if (!job) return false;
    Pool* p = pool();
    if (!p) return false;
    start_all(p);
    Worker* w = nullptr;
    {
        std::lock_guard lock(p->mu);
        if (p->count == 0) return false;
        w = p->idle[--p->count];
    }
    quiescence::enter();  // the job runs core work from now on; the worker stops counting it
    {
        std::lock_guard lock(w->mu);
        w->job.swap(job);
    }
    w->wake.notify_one();
    return true;
}

}  // namespace brevora::runtime::kept_threads
