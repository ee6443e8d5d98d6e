// Surviving memory exhaustion. A failed allocation throws std::bad_alloc, which the fault guards
// and the bindings turn into the OutOfMemory error; for that the process must outlive the throw
// and the unwinding behind it. Three things stand in the way, and this file answers each:
// - The first C++ throw on a thread sets up the thread's exception state, and the C library ends
//   the process when that set-up cannot allocate: every thread that runs core code calls
//   make_thread_ready() before any work.
// - Metadata trees allocate a scratch stack in their destructors, which end the process when they
//   throw: make_thread_ready() also keeps a small reserve that a destructor running while a
//   failure unwinds gets back when its allocation fails.
// - Results dropped outside unwinding (a conversion that failed half-way) are emptied with
//   release_tree and release_chunks, which free without allocating.
#pragma once

#include "base/chunk.h"
#include "base/json.h"

namespace brevora {

// Prepares the calling thread: the C++ runtime's and our own per-thread state exist afterwards,
// and the unwinding reserve is in place (taken again if an earlier failure spent it). Cheap; call
// it at the start of every entry into the core and first thing on every thread the core starts.
void make_thread_ready() noexcept;

// Per-thread set-up of a layer above this one (the decoders' converters), run by make_thread_ready;
// registered once, while the program starts.
void set_thread_preparation(void (*prepare)() noexcept) noexcept;

// Empties a JSON value's tree from the leaves up, so that destroying it allocates nothing.
void release_tree(Json& value) noexcept;

// Empties every chunk (text and metadata) and the list itself without allocating.
void release_chunks(ChunkList& chunks) noexcept;

}  // namespace brevora
