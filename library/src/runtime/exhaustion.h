// Surviving memory exhaustion. A failed allocation throws std::bad_alloc, which the fault guards
// and the bindings turn into the OutOfMemory error; for that the process must outlive the throw
// and the unwinding behind it. What stands in the way, and how this file answers each:
// - The first C++ throw on a thread sets up the thread's exception state, and the C library ends
//   the process when that set-up cannot allocate: every thread that runs core code calls
//   make_thread_ready() before any work.
// - Freeing must never allocate: metadata values are torn down without the JSON library's
//   scratch stack (json.cpp). For what may still allocate while a failure unwinds, each thread
//   keeps a small reserve of its own that it gets back when such an allocation fails.
// - Libraries that catch exhaustion and report it as their own error or warning cannot be told
//   apart by their text: failed_allocations() says whether an allocation failed on this thread
//   while they ran, and the caller then fails as out of memory.
#pragma once

#include "runtime/failed_allocations.h"

namespace brevora::runtime {

// Prepares the calling thread: the C++ runtime's and our own per-thread state exist afterwards,
// and the thread's unwinding reserve is in place (taken again if an earlier failure spent it).
// Cheap; call it at the start of every entry into the core and first thing on every thread the
// core starts. False when the thread's first state (or that of a module loaded since) could not
// be made because memory is short: nothing was made, and the thread must not run core code (the
// call fails as out of memory, a new thread ends).
bool make_thread_ready() noexcept;

// Per-thread set-up of a layer above this one (the decoders' converters), run by make_thread_ready;
// registered once, while the program starts.
void set_thread_preparation(void (*prepare)() noexcept) noexcept;

}  // namespace brevora::runtime
