// The interpreter's end while other threads are inside calls. Two hazards: a thread that takes the
// interpreter lock back after the interpreter has begun to end is stopped by Python right there
// (pthread_exit, up to 3.13), and that unwinding, meeting the core's frames and their noexcept,
// ends the process; and a thread still running core work when the C library's exit destroys the
// static objects of the loaded libraries meets them half destroyed. So every release and retake of
// the lock goes through here: once the interpreter is ending, threads other than the one ending it
// never take the lock again nor start core work, but wait, as Python itself makes such threads wait
// from 3.14, until the process is gone; and the end waits until no thread runs core work.
#pragma once

#include "pyapi.h"

namespace brevora::py::interpreter_exit {

// Registers the hook that marks the interpreter's end (an atexit function: it runs before Python
// stops other threads, with the lock held), and has a child made by fork start with none of the
// parent's threads counted and its end not begun. False with a Python exception set on failure.
bool watch();

// PyEval_SaveThread(), the calling thread counted as running core work until take_lock_back.
PyThreadState* release_lock();

// PyEval_RestoreThread(state) after release_lock.
void take_lock_back(PyThreadState* state);

}  // namespace brevora::py::interpreter_exit
