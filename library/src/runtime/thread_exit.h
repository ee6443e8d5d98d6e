// Per-thread values freed when their thread ends, without a thread_local destructor: the C library
// registers those on a thread's first use and ends the process when the registration cannot
// allocate, which a thread started while memory is short does.
#pragma once

#include <pthread.h>

#include <new>

namespace brevora::runtime {

// Hands the value set on a thread to `cleanup` when that thread ends. Keep one for the process (a
// function-local static).
class ThreadExitSlot {
public:
    explicit ThreadExitSlot(void (*cleanup)(void*)) noexcept : ok_(pthread_key_create(&key_, cleanup) == 0) {}
    ThreadExitSlot(const ThreadExitSlot&) = delete;
    ThreadExitSlot& operator=(const ThreadExitSlot&) = delete;

    // Replaces the calling thread's value (not cleaned up); false when it cannot be arranged (out
    // of memory, or no key to be had), and then the caller keeps no value for the thread.
    bool set(void* value) noexcept { return ok_ && pthread_setspecific(key_, value) == 0; }

private:
    pthread_key_t key_{};
    bool ok_;
};

// The calling thread's T, made on first use (value-initialised) and freed when the thread ends;
// none when there is no memory for it. `held` is the caller's thread_local pointer to it.
template <typename T>
T* made_for_thread(T*& held) noexcept {
    if (!held) {
        static ThreadExitSlot slot([](void* made) { delete static_cast<T*>(made); });
        auto* made = new (std::nothrow) T();
        if (made && slot.set(made)) held = made;
        else delete made;
    }
    return held;
}

}  // namespace brevora::runtime
