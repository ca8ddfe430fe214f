"""A chess engine as a child process, talked to line by line over pipes.

Shared by tests/gui/soak.py and tools/compare_peers.py. Lines are read with select and
os.read, so a read can time out and every line carries the time it arrived. Standard
library only.
"""

import os
import select
import signal
import subprocess
import time


class EngineError(Exception):
    """The engine broke the protocol, crashed, hung or closed its output."""


def describe_status(status):
    """An exit status from Popen.wait (None: it had to be killed) in words."""
    if status is None:
        return "did not exit after quit and was killed"
    if status < 0:
        return f"killed by signal {-status} ({signal.Signals(-status).name})"
    return f"exit status {status}"


class Engine:
    """A running engine. send() writes one line; read() returns the next line, and
    read_time is the moment it arrived (time.perf_counter())."""

    def __init__(self, argv, stderr_path=None, preexec_fn=None, restore_signals=True):
        """preexec_fn and restore_signals go to Popen: a test can limit the child's
        resources or leave a signal ignored across exec."""
        self.name = os.path.basename(argv[0])
        self._stderr = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self._stderr, bufsize=0, preexec_fn=preexec_fn,
                                     restore_signals=restore_signals)
        self._buffer = b""
        self._ended = False
        self.read_time = None

    def send(self, line):
        """Writes the line and its newline; returns the time just before the write."""
        started = time.perf_counter()
        try:
            os.write(self.proc.stdin.fileno(), (line + "\n").encode())
        except OSError:
            raise EngineError(f"{self.name}: could not send {line!r}: {self.exit_text()}")
        return started

    def read(self, timeout):
        """The next line, without its line end."""
        return self._read(time.perf_counter() + timeout, timeout)

    def _read(self, deadline, timeout):
        while b"\n" not in self._buffer:
            if self._ended:
                raise EngineError(f"{self.name} closed its output: {self.exit_text()}")
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise EngineError(f"{self.name}: no output within {timeout:g} s")
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            self._ended = not chunk
            self._buffer += chunk
        self.read_time = time.perf_counter()
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode(errors="replace").rstrip("\r")

    def read_until(self, wanted, timeout):
        """Reads until wanted(line) holds; returns that line and the lines before it."""
        deadline = time.perf_counter() + timeout
        seen = []
        while True:
            line = self._read(deadline, timeout)
            if wanted(line):
                return line, seen
            seen.append(line)

    def status_kb(self, field):
        """A kB figure of /proc/PID/status ("VmRSS", "VmHWM"), or None."""
        try:
            with open(f"/proc/{self.proc.pid}/status") as status:
                for line in status:
                    if line.startswith(field + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def exit_text(self):
        try:
            return describe_status(self.proc.wait(timeout=2))
        except subprocess.TimeoutExpired:
            return "still running"

    def close(self, quit_command="quit", wait=10):
        """Sends the quit command and returns the exit status; None if the engine had to be
        killed."""
        try:
            os.write(self.proc.stdin.fileno(), (quit_command + "\n").encode())
        except OSError:
            pass
        self.proc.stdin.close()
        try:
            status = self.proc.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            status = None
        self.proc.stdout.close()
        if self._stderr is not subprocess.DEVNULL:
            self._stderr.close()
        return status
