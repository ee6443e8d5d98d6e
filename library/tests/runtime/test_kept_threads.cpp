// Kept threads: a job gets a kept thread only while one is idle, and the threads come back idle.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/kept_threads.h"

using namespace brevora;

namespace {
// Holds the jobs handed to it until opened.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock lock(mu);
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        std::lock_guard lock(mu);
        open = true;
        cv.notify_all();
    }
};
}  // namespace

TEST(KeptThreads, BusyThreadsLeaveTheWorkToTheCaller) {
    Gate gate;
    std::vector<std::unique_ptr<runtime::kept_threads::Finished>> jobs;
    std::atomic<int> ran{0};
    auto job = [&gate, &ran](runtime::kept_threads::Finished* done) {
        return [&gate, &ran, done] {
            gate.wait();
            ++ran;
            done->set();
        };
    };
    // Every kept thread busy: the next job is refused, so the caller runs the work itself.
    for (;;) {
        jobs.push_back(std::make_unique<runtime::kept_threads::Finished>());
        if (!runtime::kept_threads::run(job(jobs.back().get()))) break;
        ASSERT_LE(jobs.size(), 64u) << "no end to the kept threads";
    }
    jobs.pop_back();
    EXPECT_GE(jobs.size(), 1u);
    runtime::kept_threads::Finished refused;
    EXPECT_FALSE(runtime::kept_threads::run(job(&refused)));  // still none idle: no thread is born
    gate.release();
    for (auto& done : jobs) done->wait();
    EXPECT_EQ(ran.load(), static_cast<int>(jobs.size()));
}
