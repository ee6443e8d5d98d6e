// Counts the threads running the core's work, so that the end of the process can wait until none
// does. The C library's exit runs the destructors of every loaded library's static objects (the
// PDF object parser's among them); a thread still inside the core then meets them half destroyed.
// A Python thread inside a call, a kept thread's job and a stream's producer each count while they
// run; one that waits on a channel for a thread that will never come (its consumer is stopped for
// good) does not. Whoever wakes a waiting thread counts it again first, so the count never reads
// zero while work can still start.
#pragma once

namespace brevora::runtime::quiescence {

// One more thread runs core work: the calling thread, or one it hands work to (counted before the
// hand-off, so there is no moment at which neither counts).
void enter() noexcept;
// The calling thread (or the one it counted for) stops running core work.
void leave() noexcept;

// Returns once no thread runs core work. For the end of the process, after the caller has made
// sure no new work starts (threads entering after this began are the caller's to stop).
void wait_until_still() noexcept;

}  // namespace brevora::runtime::quiescence
