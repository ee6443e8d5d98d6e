// Large buffers on transparent huge pages, where the system grants them on request: the first
// write to each 2 MiB page then costs one fault instead of 512, and a pass over the buffer misses
// the TLB far less. Small buffers are left as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::runtime {

// Asks the kernel to back the whole 2 MiB pages inside [p, p + n) with huge pages when they are
// first written, if n is at least budgets::HUGE_PAGE_MIN_BYTES. Pages already in use keep their
// size, and a refusal (no huge pages here, an old kernel) leaves everything as it was: advice only.
// A buffer of at least budgets::LARGE_CALL_MIN_BYTES is noted as a large call's (runtime/kept_memory.h).
void advise_huge_pages(void* p, size_t n) noexcept;

// The room to reserve for a buffer of `bytes`: at least budgets::PAST_MAPPING_CEILING_BYTES once it is
// large (budgets.h says why), else `bytes` itself.
size_t room_for(size_t bytes) noexcept;

// Reserves room for `n` elements in `buffer` (a std::string or std::vector) and gives that room
// the advice above; call it before writing, since only untouched pages can be mapped large. A
// large buffer's room reaches past the C library's mapping ceiling (room_for).
template <typename Buffer>
void reserve_huge(Buffer& buffer, size_t n) {
    constexpr size_t ELEMENT = sizeof(*buffer.data());
    buffer.reserve(n <= SIZE_MAX / ELEMENT ? room_for(n * ELEMENT) / ELEMENT : n);
    advise_huge_pages(buffer.data(), buffer.capacity() * ELEMENT);
}

// Makes room for `more` elements past the end of `buffer` (a std::string or std::vector) before
// they are added: twice the room as it grows, as the containers grow on their own, but once it is
// large its room is reserved as above. A buffer grown by doubling would otherwise leave its freed
// 8, 16 and 32 MiB predecessors raising the C library's mapping threshold (budgets.h says why).
template <typename Buffer>
void grow_huge(Buffer& buffer, size_t more) {
    if (more <= buffer.capacity() - buffer.size()) return;
    const size_t need = buffer.size() + more;
    reserve_huge(buffer, need > buffer.capacity() * 2 ? need : buffer.capacity() * 2);
}

// Has the kernel map the whole pages inside [p, p + n) at once, if n is at least
// budgets::POPULATE_MIN_BYTES: for a fresh buffer about to be written whole, one call in place of a
// fault per page. Advice only, like the above.
void populate(void* p, size_t n) noexcept;

// A string of `n` zero bytes, its room advised as above before the zeros are written: for a
// buffer that is filled whole right after (a file read, a stream copied out of a container).
std::string huge_string(size_t n);

// A copy of `s` whose room is reserved as above: for a copy of a large text that is kept (a body,
// a document's Markdown), so that freeing it leaves no thread's heap holding its size.
std::string huge_copy(std::string_view s);

}  // namespace brevora::runtime
