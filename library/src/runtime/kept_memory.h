// What the library keeps for the next call, and giving the rest back when a call ends.
//
// Stores kept per thread (a small file buffer, a small JSON tree's storage, metadata objects) make
// small calls fast, but a thread that once met a large file must not hold its size for good, nor
// may many threads together hold more than a small fixed total. So each store keeps only small
// things, each thread's stores take their room from one budget for the whole process (a thread
// that finds none left keeps nothing), and a store's room goes back to the budget when its thread
// ends.
//
// What a large call freed, the C library's allocator may still hold: pieces below its mapping
// threshold (which rises to 32 MiB after a large block is freed), and freed runs inside its heaps
// that it only gives back from their top. A large document's text and tree are many small blocks
// scattered there, which no way of allocating the few big buffers would give back. So a call that
// met a large buffer asks the allocator, once it ended, to give back every free page: that costs a
// few milliseconds, nothing beside a large call's work, and a small call never pays it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/thread_exit.h"

namespace brevora::runtime::kept_memory {

// Takes `bytes` of the process's budget for a store of the calling thread; false when the budget
// has not that much left, and then the store keeps nothing. Never allocates.
bool claim(size_t bytes) noexcept;

// Gives `bytes` claimed before back to the budget (the store is gone).
void unclaim(size_t bytes) noexcept;

// The calling thread's store T, made on first use (value-initialised) with `Room` bytes of the
// budget, which go back when the thread ends and frees it; none when the budget or memory is short.
// `held` is the caller's thread_local pointer to it (thread_exit.h says why no thread_local object).
template <typename T, size_t Room>
T* store_for_thread(T*& held) noexcept {
    if (!held && claim(Room)) {
        static ThreadExitSlot slot([](void* made) {
            delete static_cast<T*>(made);
            unclaim(Room);
        });
        auto* made = new (std::nothrow) T();
        if (made && slot.set(made)) {
            held = made;
        } else {
            delete made;
            unclaim(Room);
        }
    }
    return held;
}

// Records that a buffer of at least budgets::LARGE_CALL_MIN_BYTES was made (or an input that large
// was met) on any thread: the calls running now give free memory back when they end.
void note_large() noexcept;

// The count of large buffers noted so far, taken when a call starts.
uint64_t large_mark() noexcept;

// When a large buffer was noted since `mark`, has the allocator give back the free pages of all its
// heaps. Call it when a call has ended and its result been freed.
void give_back_since(uint64_t mark) noexcept;

// Has the allocator give back the free pages of all its heaps now.
void give_back() noexcept;

// give_back_since for one call: the mark taken at its construction, the giving back at its end.
// Declared before the call's result, so that the result is freed first.
class CallScope {
public:
    CallScope() noexcept : mark_(large_mark()) {}
    ~CallScope() { give_back_since(mark_); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    uint64_t mark_;
};

}  // namespace brevora::runtime::kept_memory
