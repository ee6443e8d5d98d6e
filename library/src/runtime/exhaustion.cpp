#include "runtime/exhaustion.h"

#include <cxxabi.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>

#include "runtime/budgets.h"
#include "runtime/forks.h"
#include "runtime/thread_exit.h"

namespace brevora::runtime {

namespace {

using budgets::RESERVE_BYTES;

void* map_reserve() noexcept {
    void* block = ::mmap(nullptr, RESERVE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmap_reserve(void* block) noexcept {
    if (block) ::munmap(block, RESERVE_BYTES);
}

thread_local void* t_reserve = nullptr;

ThreadExitSlot& reserve_slot() {
    static ThreadExitSlot slot([](void* block) { unmap_reserve(block); });
    return slot;
}
thread_local uint64_t t_failed_allocations = 0;
thread_local unsigned t_freeing = 0;  // FreeingScopes open on this thread

// Marks the threads whose thread-local blocks exist. A pthread key, not a thread_local: reading a
// thread_local is what makes the block, and so may end the process; the key's first slots live in
// the thread's own descriptor and are read and set without allocating.
struct ReadyMark {
    pthread_key_t key{};
    bool ok = pthread_key_create(&key, nullptr) == 0;
};

ReadyMark& ready_mark() noexcept {
    static ReadyMark mark;
    return mark;
}

bool marked_ready() noexcept { return ready_mark().ok && pthread_getspecific(ready_mark().key) != nullptr; }

std::new_handler g_previous_handler = nullptr;

// Installed once for the process. Ordinary work meets exhaustion as std::bad_alloc at once, so the
// reserve stays for the unwinding that follows; only an allocation made while an exception is in
// flight (a destructor on the unwinding path) or inside a FreeingScope gets the thread's block back
// and is tried again. Another handler installed before ours keeps its say.
void on_allocation_failure() {
    // A thread that never made its blocks (another library's, or one the library refused) reads
    // none of ours: making them now could end the process.
    if (ready_mark().ok && !marked_ready()) {
        if (g_previous_handler) g_previous_handler();
        else throw std::bad_alloc();
        return;
    }
    ++t_failed_allocations;
    if ((std::uncaught_exceptions() > 0 || t_freeing > 0) && t_reserve) {
        reserve_slot().set(nullptr);
        unmap_reserve(t_reserve);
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

// The C library's own lookup of a module's thread-local block, which makes the block on the
// calling thread when it does not exist yet (and ends the process when it cannot).
struct TlsIndex {
    unsigned long module;
    unsigned long offset;
};
extern "C" void* __tls_get_addr(TlsIndex*);

// Modules whose thread-local block the calling thread lacks, found by one walk of the loaded
// objects; the walk is skipped while the set of loaded objects has not changed since this
// thread's last.
struct Loads {
    unsigned long long adds = ~0ull, subs = ~0ull;  // objects loaded and unloaded so far
    bool operator==(const Loads&) const = default;
};
struct Missing {
    Loads now;   // when the walk was made
    Loads seen;  // the calling thread's last complete walk
    size_t count = 0;
    bool more = false;  // more modules than `modules` holds
    unsigned long modules[32] = {};
};
thread_local Loads t_loads_walked;  // read only on a thread marked ready

int find_missing(dl_phdr_info* info, size_t, void* data) {
    auto* m = static_cast<Missing*>(data);
    if (m->count == 0 && !m->more) {
        m->now = Loads{info->dlpi_adds, info->dlpi_subs};
        if (m->now == m->seen) return 1;
    }
    if (info->dlpi_tls_modid == 0 || info->dlpi_tls_data != nullptr) return 0;
    if (m->count == std::size(m->modules)) {
        m->more = true;
        return 0;
    }
    m->modules[m->count++] = static_cast<unsigned long>(info->dlpi_tls_modid);
    return 0;
}

// Held around each walk of the loaded objects, and across fork: the walk holds the C library's lock
// on their list, which fork leaves as it was, so a child forked while another thread walked would
// wait for that lock for good at its first call.
std::mutex& walking() noexcept {
    static std::mutex mu;
    static const bool held = forks::hold_across_fork(mu);
    (void)held;
    return mu;
}

// Held by every probe for room and by the making of thread-local blocks after one: another
// thread's probe would otherwise take, for a moment, the room a probe just found for the blocks.
// Held across fork: a child must not find it taken by a thread it does not have.
std::mutex& probing() noexcept {
    static std::mutex mu;
    static const bool held = forks::hold_across_fork(mu);
    (void)held;
    return mu;
}

// Whether the system grants `bytes` of fresh memory now. Asked of the system, not of malloc: a
// block that size, freed, would raise the C library's threshold for serving blocks from their own
// mappings to its size, and with it the free room each thread's heap keeps for good (a heap gives
// back its top only once that is twice the threshold).
bool can_map(size_t bytes) noexcept {
    void* probe = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    ::munmap(probe, bytes);
    return true;
}

using budgets::THREAD_DATA_ROOM;

// Makes the thread-local block of every loaded module on the calling thread (ours and the C++
// runtime's among them): the C library makes them on first use otherwise, which may come deep in
// a call when memory has run out, and it ends the process when it cannot. So they are made only
// after a probe found room for them; false, with no block made, when there is none. Not done
// inside the walk, which holds a lock the making of a block may need.
bool make_thread_data(bool marked) noexcept {
    const Loads seen = marked ? t_loads_walked : Loads{};
    for (;;) {
        Missing m;
        m.seen = seen;
        int walked = 0;
        {
            std::lock_guard walking_lock(walking());
            walked = dl_iterate_phdr(find_missing, &m);
        }
        if (walked == 1) return true;  // nothing loaded since the last walk
        if (m.count > 0) {
            std::lock_guard probing_lock(probing());
            if (!can_map(THREAD_DATA_ROOM)) return false;
            for (size_t i = 0; i < m.count; ++i) {
                TlsIndex index{m.modules[i], 0};
                __tls_get_addr(&index);
            }
        }
        if (!m.more) {
            t_loads_walked = m.now;
            return true;
        }
    }
}

}  // namespace

bool make_thread_ready() noexcept {
    install_handler_once();
    const bool marked = marked_ready();
    if (!make_thread_data(marked)) return false;
    // Left unmarked, the thread's failed allocations would go uncounted: the mark's own slot may
    // need memory.
    if (!marked && ready_mark().ok && pthread_setspecific(ready_mark().key, &ready_mark()) != 0) return false;
    // A failure here must not throw; the block is taken again on the next entry.
    if (!t_reserve) {
        void* block = map_reserve();
        if (block && reserve_slot().set(block)) t_reserve = block;
        else unmap_reserve(block);
    }
    // The C++ runtime's per-thread exception state, which the first throw would otherwise create.
    // The function is declared without side effects, so its result is kept where the optimiser
    // must see it used.
    abi::__cxa_eh_globals* volatile globals = abi::__cxa_get_globals();
    (void)globals;
    if (auto* prepare = g_thread_preparation.load(std::memory_order_acquire)) prepare();
    return true;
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
    std::lock_guard probing_lock(probing());
    return !can_map(bytes);
}

}  // namespace

bool memory_is_short() noexcept { return cannot_have(size_t{1} << 20); }

bool thread_room_is_short() noexcept { return cannot_have(budgets::THREAD_START_ROOM); }


}  // namespace brevora::runtime
