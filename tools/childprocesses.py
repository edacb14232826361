"""The programs a tool starts end with it, on every path out: its normal end,
a failure or an exception, SIGINT, SIGTERM or SIGHUP sent to the tool, and,
through the kernel's parent-death signal, even a SIGKILL of the tool.

    with childprocesses.ended_on_exit():
        program = childprocesses.start([...], cwd=...)
        ...
        status = childprocesses.end(program)

The parent-death signal is tied to the thread that started the process:
start programs meant to outlive a thread from the main thread.
"""

import contextlib
import shutil
import signal
import subprocess
import time

ENDING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
END_TIMEOUT_S = 15

_started = []


def start(command, **options):
    """subprocess.Popen(command, **options), remembered to be ended; the
    process gets SIGTERM should the tool die without ending it."""
    setpriv = shutil.which("setpriv")
    if setpriv:
        # setpriv sets the signal and executes the command in its place, so
        # the process's id is the command's.
        command = [setpriv, "--pdeathsig", "TERM", "--"] + list(command)
    process = subprocess.Popen(command, **options)
    _started.append(process)
    return process


def end(process, timeout=END_TIMEOUT_S):
    """SIGTERM, and SIGKILL when that did not end it within the timeout: the
    exit status, or None when it had to be killed."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return None
    return process.returncode


def end_all(timeout=END_TIMEOUT_S):
    """Ends whatever start() started that still runs, all at once: SIGTERM,
    and SIGKILL for those still running when the timeout has passed."""
    running = [process for process in _started if process.poll() is None]
    for process in running:
        process.send_signal(signal.SIGTERM)
    deadline = time.monotonic() + timeout
    for process in running:
        try:
            process.wait(max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    _started.clear()


def _stop_tool(signum, frame):
    # Raised in the main thread wherever it is, so that every finally runs.
    raise SystemExit(128 + signum)


@contextlib.contextmanager
def ended_on_exit():
    """Turns the ending signals into SystemExit while the block runs, and
    ends every started program when it is left, however."""
    previous = {number: signal.signal(number, _stop_tool) for number in ENDING_SIGNALS}
    try:
        yield
    finally:
        # A second signal must not cut the ending short; it is bounded.
        for number in ENDING_SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        try:
            end_all()
        finally:
            for number, handler in previous.items():
                signal.signal(number, handler)
