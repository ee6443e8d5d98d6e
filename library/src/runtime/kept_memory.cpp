/*
 * Keeps two lock-free process-wide counters, one capping the bytes claimed, the other showing a
 * finished call whether to trim the heaps.
 */
#include "runtime/kept_memory.h"

#include <malloc.h>

#include <atomic>

#include "runtime/budgets.h"

namespace brevora::runtime::kept_memory {

namespace {

std::atomic<size_t> g_claimed{0};
std::atomic<uint64_t> g_large{0};

}  // namespace

bool claim(size_t bytes) noexcept {
    size_t now = g_claimed.load(std::memory_order_relaxed);
    do {
        // Subtracting avoids the wrap that `now + bytes` could suffer; a failed exchange reloads
        // `now`, so the fresh total is tested again.
        if (bytes > budgets::KEPT_TOTAL_MAX_BYTES - now) return false;
    } while (!g_claimed.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
}

void unclaim(size_t bytes) noexcept { g_claimed.fetch_sub(bytes, std::memory_order_relaxed); }

void note_large() noexcept { g_large.fetch_add(1, std::memory_order_relaxed); }

uint64_t large_mark() noexcept { return g_large.load(std::memory_order_relaxed); }

void give_back() noexcept {
    // Every heap, free runs in their middle too, not only their tops.
    (void)::malloc_trim(0);
}

void give_back_since(uint64_t mark) noexcept {
    // With a mark of 3 and a count of 5, it trims once.
    if (g_large.load(std::memory_order_relaxed) != mark) give_back();
}

}  // namespace brevora::runtime::kept_memory
