#include "runtime/mapped_files.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/forks.h"

namespace brevora::runtime::mapped_files {

namespace {

// Mappings live at once: one per call reading a container, so a few per kept thread.
constexpr int SLOTS = 64;

// A slot is live while `begin` is not 0; `end` is set before `begin` and cleared after it, so the
// handler never sees a live slot's end unset.
struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> torn{false};
    std::atomic<bool> taken{false};
};
Slot g_slots[SLOTS];

std::mutex g_install;
// The SIGBUS action found when ours was installed (under g_install), for every SIGBUS not ours.
struct sigaction g_previous {};
std::atomic<uintptr_t> g_page{4096};

// A SIGBUS that is not a guarded mapping's goes where it would have gone without us.
void hand_on(int sig, siginfo_t* info, void* context) {
    const struct sigaction previous = g_previous;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) return previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        return previous.sa_handler(sig);
    }
    // The default action, taken once this handler returns (the signal is blocked until then).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
}

void on_sigbus(int sig, siginfo_t* info, void* context) {
    // Only a fault the kernel raised has an address; a SIGBUS sent with kill() is handed on.
    if (info && info->si_code > 0) {
        const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
        for (Slot& slot : g_slots) {
            const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            const uintptr_t end = slot.end.load(std::memory_order_acquire);
            if (begin == 0 || at < begin || at >= end) continue;
            // The file lost its pages from here on: zeros in their place, to the mapping's end, and
            // the read that faulted goes on over them.
            const uintptr_t from = at & ~(g_page.load(std::memory_order_relaxed) - 1);
            void* zeros = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros == MAP_FAILED) break;
            slot.torn.store(true, std::memory_order_relaxed);
            return;
        }
    }
    hand_on(sig, info, context);
}

// Installs the handler unless it is in place; another library (or Python's faulthandler) may have
// put its own since, keeping ours as its previous or dropping it, so it is looked at every time.
bool install() noexcept {
    static const bool watched = forks::hold_across_fork(g_install);
    (void)watched;
    std::lock_guard<std::mutex> lock(g_install);
    struct sigaction now {};
    if (::sigaction(SIGBUS, nullptr, &now) != 0) return false;
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_sigbus) return true;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page.store(static_cast<uintptr_t>(page), std::memory_order_relaxed);
    struct sigaction ours {};
    ours.sa_sigaction = on_sigbus;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    g_previous = now;
    return ::sigaction(SIGBUS, &ours, nullptr) == 0;
}

}  // namespace

int guard(const void* begin, size_t bytes) noexcept {
    if (!begin || bytes == 0 || !install()) return -1;
    const auto first = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t page = g_page.load(std::memory_order_relaxed);
    const uintptr_t last = (first + bytes + page - 1) & ~(page - 1);
    for (int i = 0; i < SLOTS; ++i) {
        bool free = false;
        if (!g_slots[i].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
        g_slots[i].torn.store(false, std::memory_order_relaxed);
        g_slots[i].end.store(last, std::memory_order_release);
        g_slots[i].begin.store(first, std::memory_order_release);
        return i;
    }
    return -1;
}

bool torn(int slot) noexcept {
    return slot >= 0 && slot < SLOTS && g_slots[slot].torn.load(std::memory_order_relaxed);
}

void release(int slot) noexcept {
    if (slot < 0 || slot >= SLOTS) return;
    g_slots[slot].begin.store(0, std::memory_order_release);
    g_slots[slot].end.store(0, std::memory_order_release);
    g_slots[slot].taken.store(false, std::memory_order_release);
}

}  // namespace brevora::runtime::mapped_files
