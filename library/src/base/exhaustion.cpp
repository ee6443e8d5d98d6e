#include "base/exhaustion.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>

namespace brevora {

namespace {

// The scratch stacks of the metadata destructors that run while a failure unwinds are small
// (16 bytes per key of the object being destroyed) and freed again at once, but the heap may need
// to grow by about 132 KiB to serve them. Several blocks, because threads that run out of memory
// together each unwind, and one unwinding may need to be served more than once.
constexpr size_t kReserveBlocks = 8;
constexpr size_t kReserveBlockBytes = size_t{512} << 10;

std::atomic<void*> g_reserve[kReserveBlocks] = {};
std::new_handler g_previous_handler = nullptr;

// Installed once for the process. Ordinary work meets exhaustion as std::bad_alloc at once, so the
// reserve stays for the unwinding that follows; only an allocation made while an exception is in
// flight (a destructor on the unwinding path) gets one block back and is tried again. Another
// handler installed before ours keeps its say.
void on_allocation_failure() {
    if (std::uncaught_exceptions() > 0) {
        for (auto& slot : g_reserve) {
            if (void* block = slot.exchange(nullptr)) {
                std::free(block);
                return;
            }
        }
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

void take_reserve() noexcept {
    for (auto& slot : g_reserve) {
        if (slot.load(std::memory_order_relaxed)) continue;
        void* block = std::malloc(kReserveBlockBytes);  // malloc: a failure here must not throw
        if (!block) return;
        void* expected = nullptr;
        if (!slot.compare_exchange_strong(expected, block)) std::free(block);
    }
}

// Set while the program starts, before any call is made; read by every thread.
std::atomic<void (*)() noexcept> g_thread_preparation{nullptr};

// Touching one variable makes the whole per-thread block of this module exist.
thread_local volatile bool t_touched = false;

}  // namespace

void make_thread_ready() noexcept {
    install_handler_once();
    take_reserve();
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

void release_tree(Json& value) noexcept {
    // Walk down the last children to a container whose last child has none of its own and drop
    // that child: a leaf or an empty container frees without the scratch stack a full tree needs.
    // No recursion and no allocation; O(size x depth).
    auto open = [](const Json& j) { return j.is_structured() && !j.empty(); };
    while (open(value)) {
        Json* node = &value;
        while (open(node->back())) node = &node->back();
        if (node->is_array()) node->get_ref<Json::array_t&>().pop_back();
        else node->get_ref<Json::object_t&>().pop_back();
    }
}

void release_chunks(ChunkList& chunks) noexcept {
    for (Chunk& c : chunks) release_tree(c.metadata);
    chunks.clear();
}

}  // namespace brevora
