#include "runtime/kept_threads.h"

#include <pthread.h>

#include <atomic>
#include <new>

#include "runtime/budgets.h"
#include "runtime/exhaustion.h"
#include "runtime/forks.h"
#include "runtime/quiescence.h"

namespace brevora::runtime::kept_threads {

namespace {

using budgets::KEPT_THREADS;

// Each thread's stack. A job runs the core, whose nesting is capped or kept on explicit stacks, so
// it needs nothing like the system's default of 8 MiB; what it reserves counts against a
// process's address-space limit, under which the caller's own threads must still start. The
// address sanitizer's frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t STACK_BYTES = size_t{8} << 20;
#else
constexpr size_t STACK_BYTES = size_t{2} << 20;
#endif

struct Pool;

struct Worker {
    Pool* home = nullptr;
    std::mutex mu;
    std::condition_variable wake;
    std::function<void()> job;  // empty while the worker waits
    enum class Birth { Pending, Ready, Refused } birth = Birth::Pending;
};

struct Pool {
    std::mutex mu;
    Worker* idle[KEPT_THREADS] = {};
    size_t count = 0;    // idle
    size_t threads = 0;  // born, or being born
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

// Says whether the new thread could be made ready; a refused one touches `w` no more (its starter
// frees it).
bool born(Worker* w, bool ready) noexcept {
    std::lock_guard lock(w->mu);
    w->birth = ready ? Worker::Birth::Ready : Worker::Birth::Refused;
    w->wake.notify_all();
    return ready;
}

void* work(void* arg) noexcept {
    auto* w = static_cast<Worker*>(arg);
    // All the thread's own state (the C++ runtime's, ours, the loaded libraries') is made now,
    // while the room checked before the start is still there, not in the middle of a job; a
    // thread that finds no room for it ends at once.
    if (!born(w, make_thread_ready())) return nullptr;
    Pool* home = w->home;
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
        std::lock_guard lock(home->mu);
        home->idle[home->count++] = w;
    }
}

// Starts a thread for `w` and waits until it is ready; false when none can be had or it could not
// be made ready, and then `w` is the caller's again.
bool start(Worker* w) noexcept {
    // A thread started while memory is short may find no room for its thread-local storage,
    // which ends the process.
    if (thread_room_is_short()) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, STACK_BYTES) == 0 &&
                   pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
    if (started) {
        std::lock_guard starting(forks::thread_starts());
        started = pthread_create(&thread, &attr, work, w) == 0;
    }
    pthread_attr_destroy(&attr);
    if (!started) return false;  // out of threads, or of memory for the thread's stack
    std::unique_lock lock(w->mu);
    w->wake.wait(lock, [w] { return w->birth != Worker::Birth::Pending; });
    return w->birth == Worker::Birth::Ready;
}

// An idle thread taken, or a new one born for the caller while fewer than KEPT_THREADS exist; none when
// all are busy or no thread can be had now (a later call tries again).
Worker* take(Pool* p) noexcept {
    {
        std::lock_guard lock(p->mu);
        if (p->count > 0) return p->idle[--p->count];
        if (p->threads == KEPT_THREADS) return nullptr;
        ++p->threads;
    }
    Worker* w = new (std::nothrow) Worker;
    if (w) w->home = p;
    if (w && start(w)) return w;
    delete w;
    std::lock_guard lock(p->mu);
    --p->threads;
    return nullptr;
}

}  // namespace

bool run(std::function<void()> job) noexcept {
    if (!job) return false;
    Pool* p = pool();
    if (!p) return false;
    Worker* w = take(p);
    if (!w) return false;
    quiescence::enter();  // the job runs core work from now on; the worker stops counting it
    {
        std::lock_guard lock(w->mu);
        w->job.swap(job);
    }
    w->wake.notify_one();
    return true;
}

}  // namespace brevora::runtime::kept_threads
