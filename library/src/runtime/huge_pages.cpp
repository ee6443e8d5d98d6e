#include "runtime/huge_pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/budgets.h"
#include "runtime/kept_memory.h"

namespace brevora::runtime {

void advise_huge_pages(void* p, size_t n) noexcept {
    // A buffer this large is a large call's: what it leaves free is given back when the call ends.
    if (n >= budgets::LARGE_CALL_MIN_BYTES) kept_memory::note_large();
#if defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
    constexpr uintptr_t HUGE = uintptr_t{2} << 20;
    if (!p || n < budgets::HUGE_PAGE_MIN_BYTES) return;
    const auto begin = reinterpret_cast<uintptr_t>(p);
    // Only whole huge pages inside the buffer: the advice covers whole pages, and a neighbour's
    // memory must keep its own.
    const uintptr_t first = (begin + HUGE - 1) & ~(HUGE - 1);
    const uintptr_t last = (begin + n) & ~(HUGE - 1);
    if (first >= last) return;
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

size_t room_for(size_t bytes) noexcept {
    if (bytes < budgets::LARGE_CALL_MIN_BYTES || bytes >= budgets::PAST_MAPPING_CEILING_BYTES) return bytes;
    return budgets::PAST_MAPPING_CEILING_BYTES;
}

void populate(void* p, size_t n) noexcept {
#if defined(MADV_POPULATE_WRITE) && !defined(__SANITIZE_ADDRESS__)
    if (!p || n < budgets::POPULATE_MIN_BYTES) return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = (begin + n) & ~(page - 1);
    if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

std::string huge_string(size_t n) {
    std::string out;
    reserve_huge(out, n);
    populate(out.data(), n);
    out.resize(n);
    return out;
}

std::string huge_copy(std::string_view s) {
    std::string out;
    reserve_huge(out, s.size());
    out.append(s);
    return out;
}

}  // namespace brevora::runtime
