"""The two watchers as child processes whose output lines are timestamped as
they arrive and matched against the paths the writer touched.

Every wait here has a deadline, and every process started here is ended by
stop() (SIGTERM to its process group, then SIGKILL); the children also get
SIGKILL should this program die first.
"""

import ctypes
import os
import signal
import subprocess
import threading
import time

_PR_SET_PDEATHSIG = 1
_running = set()
_running_lock = threading.Lock()


def _die_with_parent():
    """Runs in the child before exec: SIGKILL when the parent goes."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except OSError:
        pass


def stop_all():
    """Stops every watcher still running (for the exit paths)."""
    with _running_lock:
        running = list(_running)
    for watcher in running:
        watcher.stop()


def unescape_field(text):
    """Undoes the headless mode's escaping of a tab, line feed, carriage
    return and backslash inside a field."""
    if "\\" not in text:
        return text
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(nxt, nxt))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_quellwatch(line):
    """(kind, path) of a change line: date, time, operation, path, owner,
    size; None for anything else."""
    fields = line.split("\t")
    if len(fields) < 6:
        return None
    return fields[2], unescape_field(fields[3])


def parse_inotifywait(line):
    """(kind, path) of a line printed with the format '%e<TAB>%w%f'."""
    kind, sep, path = line.partition("\t")
    if not sep:
        return kind, ""
    return kind, path


class Tracker:
    """The first arrival time of each of a set of paths, optionally only for
    lines whose kind passes `kind_test`."""

    def __init__(self, paths, kind_test=None):
        self.pending = set(paths)
        self.total = len(self.pending)
        self.first = {}
        self.kind_test = kind_test

    def feed(self, t, kind, path):
        if path in self.pending and (self.kind_test is None
                                     or self.kind_test(kind)):
            self.pending.discard(path)
            self.first[path] = t

    def done(self):
        return not self.pending

    def seen(self):
        return len(self.first)

    def last(self):
        """Arrival time of the path that came last, or None."""
        return max(self.first.values()) if self.first else None


class WatcherProcess:
    """One watcher program. Lines of stdout are parsed with `parse` and fed
    to the trackers in place; stderr lines are kept with their times."""

    def __init__(self, name, argv, parse):
        self.name = name
        self.argv = argv
        self.parse = parse
        self.cond = threading.Condition()
        self.trackers = []
        self.lines = 0
        self.overflows = 0
        self.last_line_at = None
        self.stderr_lines = []  # (time, text), the first 1000
        self.started_at = None
        self.proc = None
        self.eof = False
        self.killed = False  # it did not end on SIGTERM
        self._threads = []

    def start(self):
        self.started_at = time.monotonic()
        self.proc = subprocess.Popen(
            self.argv,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            start_new_session=True,
            preexec_fn=_die_with_parent,
        )
        with _running_lock:
            _running.add(self)
        for stream, reader in ((self.proc.stdout, self._read_stdout),
                               (self.proc.stderr, self._read_stderr)):
            thread = threading.Thread(target=reader, args=(stream, ),
                                      daemon=True)
            thread.start()
            self._threads.append(thread)

    def _read_stdout(self, stream):
        for raw in stream:
            t = time.monotonic()
            parsed = self.parse(raw.rstrip(b"\n").decode("utf-8",
                                                         "surrogateescape"))
            with self.cond:
                self.lines += 1
                self.last_line_at = t
                if parsed:
                    kind, path = parsed
                    if "Q_OVERFLOW" in kind:
                        self.overflows += 1
                    for tracker in self.trackers:
                        tracker.feed(t, kind, path)
                self.cond.notify_all()
        with self.cond:
            self.eof = True
            self.cond.notify_all()

    def _read_stderr(self, stream):
        for raw in stream:
            t = time.monotonic()
            text = raw.rstrip(b"\n").decode("utf-8", "replace")
            with self.cond:
                if len(self.stderr_lines) < 1000:
                    self.stderr_lines.append((t, text))
                # quellwatch's message-log line for events the kernel lost.
                if text.startswith("Error\tQuellwatch:Changes in ") and \
                        " were lost" in text:
                    self.overflows += 1
                self.cond.notify_all()

    def track(self, tracker):
        """Starts feeding `tracker`; lines that arrived before are not
        replayed."""
        with self.cond:
            self.trackers.append(tracker)
        return tracker

    def untrack(self, tracker):
        with self.cond:
            if tracker in self.trackers:
                self.trackers.remove(tracker)

    def wait(self, done, timeout, idle=None, poll=None, poll_every=0.02):
        """Waits until done() (called under the lock) is true. Gives up after
        `timeout` seconds, or once no line has arrived for `idle` seconds
        (counted from the later of the last line and the start of the wait),
        or when the process has ended. `poll`, when given, is called every
        `poll_every` seconds outside the lock while waiting. True when done.
        """
        start = time.monotonic()
        deadline = start + timeout
        next_poll = start
        while True:
            now = time.monotonic()
            if poll and now >= next_poll:
                poll()
                next_poll = now + poll_every
            with self.cond:
                if done():
                    return True
                if self.eof or now >= deadline:
                    return False
                if idle is not None:
                    quiet_since = max(start, self.last_line_at or start)
                    if now - quiet_since >= idle:
                        return False
                step = deadline - now
                if poll:
                    step = min(step, max(next_poll - now, 0.001))
                self.cond.wait(min(step, 0.25))

    def wait_quiet(self, quiet, timeout):
        """Waits until no line has arrived for `quiet` seconds (at most
        `timeout`). True when it became quiet."""
        deadline = time.monotonic() + timeout
        while True:
            now = time.monotonic()
            with self.cond:
                last = self.last_line_at or 0
            if now - last >= quiet:
                return True
            if now >= deadline:
                return False
            time.sleep(min(quiet - (now - last), deadline - now, 0.05))

    def stderr_time(self, text, timeout):
        """Arrival time of the first stderr line containing `text`, waiting up
        to `timeout` seconds; None when it did not come."""

        def found():
            for t, line in self.stderr_lines:
                if text in line:
                    return t
            return None

        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                t = found()
                if t is not None or self.eof:
                    return t
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(min(left, 0.25))

    def error_lines(self):
        with self.cond:
            return [text for _, text in self.stderr_lines]

    def stop(self):
        """Ends the process and its readers; safe to call twice."""
        proc = self.proc
        if proc is None:
            return
        for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 5.0)):
            if proc.poll() is not None:
                break
            self.killed = sig == signal.SIGKILL
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                proc.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                continue
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        for thread in self._threads:
            thread.join(timeout=5)
        for stream in (proc.stdout, proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        with _running_lock:
            _running.discard(self)
        self.proc = None


def quellwatch(program, config, folders):
    return WatcherProcess(
        "quellwatch",
        [program, "--headless", "--config", config] +
        [arg for folder in folders for arg in ("--watch", folder)],
        parse_quellwatch,
    )


# The kinds of change the headless configuration records (MonitorMask 15,
# EventMask 383): names, attributes, size and times, access included.
INOTIFY_EVENTS = ("create", "modify", "delete", "move", "attrib", "access")


def inotifywait(folders):
    argv = ["inotifywait", "-m", "-r", "--format", "%e\t%w%f"]
    for event in INOTIFY_EVENTS:
        argv += ["-e", event]
    return WatcherProcess("inotifywait", argv + list(folders),
                          parse_inotifywait)


def is_created(kind):
    return kind == "Created" or kind.split(",")[0] == "CREATE"
