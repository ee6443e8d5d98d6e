#include "interpreter_exit.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "runtime/forks.h"
#include "runtime/quiescence.h"

namespace brevora::py::interpreter_exit {

namespace {

std::atomic<bool> g_ending{false};
std::atomic<pthread_t> g_ending_thread{};
// Threads between their look at g_ending and holding the lock: the hook lets them through before
// it returns, since the end it marks may stop them while they wait for the lock.
std::atomic<unsigned> g_retaking{0};
std::mutex g_mu;
std::condition_variable g_through;

bool stopped_for_the_end() noexcept {
    return g_ending.load() && !pthread_equal(g_ending_thread.load(), pthread_self());
}

void leave_retake() {
    if (g_retaking.fetch_sub(1) == 1 && g_ending.load()) {
        std::lock_guard lock(g_mu);
        g_through.notify_all();
    }
}

// A child made by fork has only the thread that forked, which held the interpreter lock to do so:
// none of the parent's threads retakes the lock there, and its interpreter is not ending even if
// the parent's was (the child's own end runs the hook again). Left as they were, the hook would
// wait in the child's end for threads it does not have.
void forget_parents_threads() noexcept {
    g_retaking.store(0);
    g_ending.store(false);
    g_ending_thread.store(pthread_t{});
}

[[noreturn]] void wait_for_good() {
    for (;;) pause();
}

// The atexit hook, called with the lock held by the thread ending the interpreter. A manual call
// of atexit's private _run_exitfuncs marks the end too: calls made after it on other threads wait.
PyObject* on_exit(PyObject*, PyObject*) {
    g_ending_thread.store(pthread_self());
    g_ending.store(true);
    PyThreadState* state = PyEval_SaveThread();
    runtime::quiescence::wait_until_still();
    {
        std::unique_lock lock(g_mu);
        g_through.wait(lock, [] { return g_retaking.load() == 0; });
    }
    PyEval_RestoreThread(state);
    Py_RETURN_NONE;
}

PyMethodDef g_hook = {"_py_brevora_interpreter_exit", on_exit, METH_NOARGS, nullptr};

}  // namespace

bool watch() {
    // A thread letting others through at the fork must not leave the child's lock taken.
    if (!runtime::forks::hold_across_fork(g_mu) || pthread_atfork(nullptr, nullptr, forget_parents_threads) != 0) {
        PyErr_NoMemory();
        return false;
    }
    PyObject* atexit = PyImport_ImportModule("atexit");
    if (!atexit) return false;
    PyObject* fn = PyCFunction_NewEx(&g_hook, nullptr, nullptr);
    PyObject* r = fn ? PyObject_CallMethod(atexit, "register", "O", fn) : nullptr;
    Py_XDECREF(r);
    Py_XDECREF(fn);
    Py_DECREF(atexit);
    return r != nullptr;
}

PyThreadState* release_lock() {
    PyThreadState* state = PyEval_SaveThread();
    // Counted first, then the look: the hook marks the end first, then reads the count, so one of
    // the two sees the other.
    runtime::quiescence::enter();
    if (stopped_for_the_end()) {
        runtime::quiescence::leave();
        wait_for_good();
    }
    return state;
}

void take_lock_back(PyThreadState* state) {
    g_retaking.fetch_add(1);
    runtime::quiescence::leave();
    if (stopped_for_the_end()) {
        leave_retake();
        wait_for_good();
    }
    PyEval_RestoreThread(state);
    leave_retake();
}

}  // namespace brevora::py::interpreter_exit
