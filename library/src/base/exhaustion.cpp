#include "base/exhaustion.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

#include "base/thread_exit.h"

namespace brevora {

namespace {

// What a destructor or handler on the unwinding path may still allocate is small and freed again
// at once, but the heap may need to grow to serve it. Each thread keeps its own block: threads
// that run out of memory together each unwind, and one thread's unwinding must not spend the
// reserve of the others.
constexpr size_t kReserveBytes = size_t{512} << 10;

thread_local void* t_reserve = nullptr;

ThreadExitSlot& reserve_slot() {
    static ThreadExitSlot slot([](void* block) { std::free(block); });
    return slot;
}
thread_local uint64_t t_failed_allocations = 0;
thread_local unsigned t_freeing = 0;  // FreeingScopes open on this thread

std::new_handler g_previous_handler = nullptr;

// Installed once for the process. Ordinary work meets exhaustion as std::bad_alloc at once, so the
// reserve stays for the unwinding that follows; only an allocation made while an exception is in
// flight (a destructor on the unwinding path) or inside a FreeingScope gets the thread's block back
// and is tried again. Another handler installed before ours keeps its say.
void on_allocation_failure() {
    ++t_failed_allocations;
    if ((std::uncaught_exceptions() > 0 || t_freeing > 0) && t_reserve) {
        reserve_slot().set(nullptr);
        std::free(t_reserve);
        t_reserve = nullptr;
        return;
    }
    if (g_previous_handler) {
        g_previous_handler();
        return;
    }
    throw std::bad_alloc();
}

void install_handler_once() noexcept {
    static const bool installed = [] {
        g_previous_handler = std::set_new_handler(&on_allocation_failure);
        if (g_previous_handler == &on_allocation_failure) g_previous_handler = nullptr;
        return true;
    }();
    (void)installed;
}

// Set while the program starts, before any call is made; read by every thread.
std::atomic<void (*)() noexcept> g_thread_preparation{nullptr};

// Touching one variable makes the whole per-thread block of this module exist.
thread_local volatile bool t_touched = false;

}  // namespace

void make_thread_ready() noexcept {
    install_handler_once();
    // malloc: a failure here must not throw; the block is taken again on the next entry.
    if (!t_reserve) {
        void* block = std::malloc(kReserveBytes);
        if (block && reserve_slot().set(block)) t_reserve = block;
        else std::free(block);
    }
    // The C++ runtime's per-thread exception state, which the first throw would otherwise create.
    // The function is declared without side effects, so its result is kept where the optimiser
    // must see it used.
    abi::__cxa_eh_globals* volatile globals = abi::__cxa_get_globals();
    (void)globals;
    t_touched = true;
    if (auto* prepare = g_thread_preparation.load(std::memory_order_acquire)) prepare();
}

void set_thread_preparation(void (*prepare)() noexcept) noexcept {
    g_thread_preparation.store(prepare, std::memory_order_release);
}

uint64_t failed_allocations() noexcept { return t_failed_allocations; }

void count_failed_allocation() noexcept { ++t_failed_allocations; }

void throw_if_exhausted_since(uint64_t mark) {
    if (t_failed_allocations != mark) throw std::bad_alloc();
}

FreeingScope::FreeingScope() noexcept { ++t_freeing; }
FreeingScope::~FreeingScope() { --t_freeing; }

namespace {

bool cannot_have(size_t bytes) noexcept {
    void* probe = std::malloc(bytes);
    std::free(probe);
    return probe == nullptr;
}

}  // namespace

bool memory_is_short() noexcept { return cannot_have(size_t{1} << 20); }

bool thread_room_is_short() noexcept { return cannot_have(size_t{16} << 20); }

void release_tree(Json& value) noexcept {
    // Clearing destroys the children, which allocates nothing (json.cpp).
    if (value.is_array()) value.get_ref<Json::array_t&>().clear();
    else if (value.is_object()) value.get_ref<Json::object_t&>().clear();
}

void release_chunks(ChunkList& chunks) noexcept { chunks.clear(); }

}  // namespace brevora
