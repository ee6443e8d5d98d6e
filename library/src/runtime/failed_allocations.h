// Telling memory exhaustion apart from what a library reports it as (exhaustion.cpp), apart from
// the rest of exhaustion.h so that the files bound to older language levels (the PDF object
// parser's) can use it.
#pragma once

#include <cstdint>

namespace brevora::runtime {

// How many allocations have failed on the calling thread so far (never decreases).
uint64_t failed_allocations() noexcept;

// Throws std::bad_alloc when an allocation failed on the calling thread since `mark` was read from
// failed_allocations(): a library call that ended in an error, a warning or a short result while
// memory ran out is reported as exhaustion, not as what the library made of it.
void throw_if_exhausted_since(uint64_t mark);

// Counts a failed allocation on the calling thread; for allocation functions other than the global
// operator new (the allocator the core hands a C library, such as the inflater's).
void count_failed_allocation() noexcept;

// Whether a mebibyte cannot be had right now: for a step that maps code before it can say what
// failed (the PDF renderer's libraries).
bool memory_is_short() noexcept;

// Whether a new thread may find no room for its first allocations: the C library ends the process
// when a thread's data cannot be allocated, and other threads may take what a smaller probe found
// free before the new thread runs, so the margin is wide (budgets::THREAD_START_ROOM). Checked
// before every thread the library starts; when it holds, the work runs on the calling thread
// instead.
bool thread_room_is_short() noexcept;

// Marks code that frees and may allocate while doing so (a library's destructor): an allocation
// that fails inside gets the thread's reserve back and is tried again, as one made while a failure
// unwinds does, instead of throwing from a destructor.
class FreeingScope {
public:
    FreeingScope() noexcept;
    ~FreeingScope();
    FreeingScope(const FreeingScope&) = delete;
    FreeingScope& operator=(const FreeingScope&) = delete;
};

}  // namespace brevora::runtime
