// The runtime: what the library does to the process rather than to a document. Everything that
// starts or keeps a thread, holds memory between calls, survives exhaustion, or must behave across
// fork and exit lives in this folder, each piece once:
//   exhaustion.h, failed_allocations.h  surviving out-of-memory: per-thread readiness, the new-handler,
//                                      the unwinding reserve, telling failed allocations apart
//   thread_exit.h                      per-thread stores freed when their thread ends
//   kept_memory.h, budgets.h           what is kept between calls, bounded for the whole process
//   huge_pages.h                       large buffers on huge pages
//   kept_threads.h                     the threads kept between calls
//   channel.h, run_ahead.h             the bounded producer/consumer channel, and the one protocol
//                                      that runs a stage ahead on a kept thread
//   forks.h, quiescence.h              fork safety, and waiting at the process's end until no thread
//                                      runs core work
//
// Background threads, one policy:
// - Work a call hands off its own thread (a format's core running beside the conversion of its
//   chunks, a text's blocks cut a few slices ahead) runs on a kept thread through run_ahead: at most
//   eight kept threads, each born when work finds none idle. A call that finds none idle and none
//   to be born does that work itself, in turn: it is never refused and never waits for a busy one.
// - A stream whose chunks are made while the caller iterates (the PDF stream) gets a thread of its
//   own, started for it and detached (start_stream_thread): a stream lives as long as its iterator,
//   which a caller may keep for minutes or for good, and would hold a kept thread that long,
//   starving calls. One thread per open stream; when none can be started, the call that asked for
//   the stream fails as out of memory. Every other stream makes its chunks at the call.
// - Every thread the library starts makes its per-thread state first (make_thread_ready), counts
//   as running core work while it does (quiescence.h), and does not exist in a forked child: what
//   waits on one there is told so (forks.h).
#pragma once

#include <functional>

namespace brevora::runtime {

// Starts `work` on a detached thread of its own, counted as running core work until `work` has
// returned and been destroyed (so what it holds is gone first). False, with `work` not run, when
// no thread can be had: memory is too short for a thread's state, or the system has no thread.
bool start_stream_thread(std::function<void()> work) noexcept;

}  // namespace brevora::runtime
