// Threads kept between calls for work handed off the calling thread. A thread started per call
// pays for its start and loses what the core keeps per thread for the next call. What a kept
// thread keeps between jobs is bounded as every thread's is (runtime/kept_memory.h): small stores
// within the process's budget, nothing of a large document once its job is done. A thread is born
// when a job finds none idle, up to a fixed number, so that a process keeps only as many as its
// calls have used at once: each one reserves a stack and, once it allocates, a heap of the C
// library's own. A thread born while memory is short may find no room for its thread-local
// storage, which ends the process: each birth is preceded by a probe for room, and the new thread
// makes all its per-thread state at once before it takes its first job. Work that finds no thread
// idle, and none to be born, runs on its caller.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace brevora::runtime::kept_threads {

// Runs `job` on an idle kept thread, or on one born for it while fewer than the most exist; false
// when none can be had, and then nothing runs and `job` is dropped. `job` must not throw; it runs
// after make_thread_ready(). A caller that must know when it ended arranges that itself, as the job's
// last act (Finished). A child process made by fork starts with no kept threads.
bool run(std::function<void()> job) noexcept;

// Set once, by a job's last act; the caller waits for it before the frame the job uses goes.
class Finished {
public:
    void set() noexcept {
        // Notified under the lock: the waiter cannot see `done_` and destroy this before the
        // notification is made.
        std::lock_guard lock(mu_);
        done_ = true;
        cv_.notify_one();
    }
    void wait() noexcept {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return done_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
};

}  // namespace brevora::runtime::kept_threads
