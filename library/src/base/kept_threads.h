// Threads kept between calls for work handed off the calling thread. A thread started per call
// pays for its start and, more, loses what the core keeps per thread for the next call (the file
// buffer of file_io, the JSON reader's tree storage): a large file then maps and faults its
// memory in afresh on every call.
#pragma once

#include <functional>

namespace brevora::kept_threads {

// Runs `job` on an idle kept thread, or on a new one (kept afterwards while few are idle); false
// when no thread can be had, and then nothing runs and `job` is dropped. `job` must not throw; it
// runs after make_thread_ready(). A caller that must know when it ended arranges that itself, as
// the job's last act. A child process made by fork starts with no kept threads.
bool run(std::function<void()> job) noexcept;

}  // namespace brevora::kept_threads
