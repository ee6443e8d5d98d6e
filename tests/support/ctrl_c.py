"""Ctrl-C pressed exactly while a native call runs, in a child Python.

The child puts Python's own SIGINT handler back first: a launcher may have started the suite with
SIGINT ignored (`nohup ... &`, some CI runners), and the children would inherit that.

No document source can be made to block a native call (only regular files are read), so the
press is timed with the interpreter lock instead: the main thread gives the lock up inside the
native call, the presser runs Python only while holding it, and a call that was seen running
cannot return before the presser lets the lock go. The presser sends SIGINT to its own thread,
so the signal has been taken (Python's C handler has run) before it lets go.
"""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def interrupt_during(call, target, attempts=50):
    """Runs `call()`, whose own code calls the native function `target`, and presses Ctrl-C
    once while `target` runs. A call that ended before the presser saw it inside is repeated.
    Returns (outcome, result, attempts): outcome "KeyboardInterrupt" or "returned"."""
    # The presser's look at the main thread and its press must be one step. With the usual switch
    # interval the lock could be handed to the main thread between the two: the call returned, and
    # the press landed in Python code after it, where a step loses what the call gave (and before
    # Python 3.12 a signal taken by another thread is acted on only at the main thread's next
    # check, lines later). The presser gives the lock up itself, in its sleep.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    try:
        return _press_once_inside(call, target, attempts)
    finally:
        sys.setswitchinterval(interval)


def _press_once_inside(call, target, attempts):
    main = threading.get_ident()
    code = call.__code__
    inside = [None]  # the frame calling `target`, while it runs

    def profile(frame, event, arg):
        if arg is target and frame.f_code is code:
            inside[0] = frame if event == "c_call" else None

    for attempt in range(1, attempts + 1):
        stop = threading.Event()
        pressed = threading.Event()

        def press():
            while not stop.is_set():
                # Holding the lock: the main thread is not running Python, so if its innermost
                # frame is the one calling `target`, it is in the native call with the lock given
                # up, and has to take the lock back before it can return.
                frame = inside[0]
                if frame is not None and sys._current_frames().get(main) is frame:
                    signal.pthread_kill(threading.get_ident(), signal.SIGINT)
                    pressed.set()
                    return
                time.sleep(0.0002)

        presser = threading.Thread(target=press, daemon=True)
        presser.start()
        result = None
        sys.setprofile(profile)
        try:
            result = call()
            outcome = "returned"
        except KeyboardInterrupt:
            outcome = "KeyboardInterrupt"
        finally:
            sys.setprofile(None)
            stop.set()
            presser.join()
        if pressed.is_set() or outcome != "returned":
            return outcome, result, attempt
    return "never pressed", None, attempts


CHILD_PRELUDE = """\
import signal
signal.signal(signal.SIGINT, signal.default_int_handler)
import os, sys
sys.path.insert(0, {tests!r})
from support.ctrl_c import interrupt_during
import py_brevora
"""


def run_child(body, sigint_at_start, *args, timeout=300):
    """Runs `body` in a child Python that starts with SIGINT `sigint_at_start` (signal.SIG_IGN or
    signal.SIG_DFL), whatever the suite itself was started with."""
    code = CHILD_PRELUDE.format(tests=TESTS) + textwrap.dedent(body)
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run(
        [sys.executable, "-c", code, *map(str, args)],
        capture_output=True,
        text=True,
        timeout=timeout,
        env=env,
        preexec_fn=lambda: signal.signal(signal.SIGINT, sigint_at_start),
    )
