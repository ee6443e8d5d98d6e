#include "runtime/runtime.h"

#include <mutex>
#include <thread>

#include "runtime/failed_allocations.h"
#include "runtime/forks.h"
#include "runtime/quiescence.h"

namespace brevora::runtime {

namespace {

void run_then_leave(std::function<void()> work) noexcept {
    work();
    work = nullptr;  // what the work holds (a whole document) goes before the thread stops counting
    quiescence::leave();
}

}  // namespace

bool start_stream_thread(std::function<void()> work) noexcept {
    // A thread started while memory is short may find no room for its thread-local storage, which
    // ends the process.
    if (!work || thread_room_is_short()) return false;
    quiescence::enter();  // for the new thread, until its work is done
    try {
        std::lock_guard starting(forks::thread_starts());
        std::thread(run_then_leave, std::move(work)).detach();
    } catch (...) {  // out of threads, or of memory for the thread's state
        quiescence::leave();
        return false;
    }
    return true;
}

}  // namespace brevora::runtime
