"""The five measurements. Each runs one watcher on a tree of its own and
returns a dict of figures (seconds, counts; None where nothing was seen).
"""

import math
import os
import time

from . import trees
from .processes import Tracker, is_created

# How long one latency sample may take before it counts as missed, and how
# many missed samples in a row end the series.
SAMPLE_TIMEOUT = 5.0
MAX_MISSED_IN_A_ROW = 5
# Time between two latency samples, so that each change stands alone.
SAMPLE_GAP = 0.01
# The rhythm of the probe writes that wait for a watcher to be ready.
POLL_EVERY = 0.02


class BenchError(Exception):
    pass


def _ready(watcher, probes, timeout):
    """Waits until the watcher reports a write to each probe file, then until
    it has been quiet for a moment."""
    if watcher.name == "inotifywait" and watcher.stderr_time(
            "Watches established.", timeout) is None:
        raise BenchError("inotifywait did not establish its watches within "
                         "%g s" % timeout)
    for probe in probes:
        tracker = watcher.track(Tracker([probe]))
        ok = watcher.wait(tracker.done,
                          timeout,
                          poll=lambda: trees.append(probe),
                          poll_every=POLL_EVERY)
        watcher.untrack(tracker)
        if not ok:
            raise BenchError("%s did not report a change in %s within %g s%s" %
                             (watcher.name, os.path.dirname(probe), timeout,
                              _stderr_hint(watcher)))
    watcher.wait_quiet(0.3, 10)


def _stderr_hint(watcher):
    lines = watcher.error_lines()
    return (" (it said: %s)" % lines[-1]) if lines else ""


def _errors(watcher):
    """The watcher's stderr lines but inotifywait's two start-up lines."""
    return [
        line for line in watcher.error_lines()
        if not line.startswith(("Setting up watches", "Watches established"))
    ]


def _finish(result, watcher):
    """Adds what the stopped watcher said besides its lines."""
    result["errors"] = _errors(watcher)
    result["overflows"] = watcher.overflows
    result["killed"] = watcher.killed
    return result


def _run(make_watcher, folders, probes, cfg, body):
    watcher = make_watcher(folders)
    watcher.start()
    try:
        _ready(watcher, probes, cfg.max_wait)
        result = body(watcher)
    finally:
        watcher.stop()
    return _finish(result, watcher)


def percentile(values, fraction):
    """The value below which `fraction` of the sorted values lie (nearest
    rank); None for no values."""
    if not values:
        return None
    ordered = sorted(values)
    rank = min(max(1, math.ceil(fraction * len(ordered))), len(ordered))
    return ordered[rank - 1]


def latency(make_watcher, cfg, root, watched_folders):
    """Appends to the files of the last of 10 folders one at a time and times
    each change to its line. `watched_folders` is 1 (only that folder is
    watched) or 10."""
    dirs, files = trees.latency_tree(root, 10, 10)
    folders = dirs[-watched_folders:]
    probes = [os.path.join(d, trees.PROBE) for d in folders]

    def body(watcher):
        samples = []
        missed = in_a_row = 0
        for i in range(cfg.samples):
            path = files[i % len(files)]
            tracker = watcher.track(Tracker([path]))
            t0 = time.monotonic()
            trees.append(path)
            ok = watcher.wait(tracker.done, SAMPLE_TIMEOUT)
            watcher.untrack(tracker)
            if ok:
                samples.append(tracker.first[path] - t0)
                in_a_row = 0
            else:
                missed += 1
                in_a_row += 1
                if in_a_row >= MAX_MISSED_IN_A_ROW:
                    break
            time.sleep(SAMPLE_GAP)
        return {"samples": samples, "missed": missed}

    return _run(make_watcher, folders, probes, cfg, body)


def sustained(make_watcher, cfg, root):
    """One append to each of `cfg.appends` existing files, as fast as the
    writer goes; the time until every file was named."""
    folder = os.path.join(root, "s")
    files = trees.make_files(folder, cfg.appends)
    probe = trees.make_probe(folder)

    def body(watcher):
        tracker = watcher.track(Tracker(files))
        t0 = time.monotonic()
        for path in files:
            trees.append(path)
        written = time.monotonic() - t0
        complete = watcher.wait(tracker.done, cfg.max_wait, idle=cfg.idle)
        watcher.untrack(tracker)
        last = tracker.last()
        span = last - t0 if last else None
        return {
            "seen": tracker.seen(),
            "total": len(files),
            "complete": complete,
            "time_to_last": span,
            "rate": tracker.seen() / span if span else None,
            "writer": written,
        }

    return _run(make_watcher, [folder], [probe], cfg, body)


def burst(make_watcher, cfg, root):
    """`cfg.burst` empty files created at once in one watched folder; how
    many creations were reported and when the last one was."""
    folder = os.path.join(root, "b")
    os.makedirs(folder)
    probe = trees.make_probe(folder)
    paths = [os.path.join(folder, "n%06d" % i) for i in range(cfg.burst)]

    def body(watcher):
        tracker = watcher.track(Tracker(paths, is_created))
        t0 = time.monotonic()
        for path in paths:
            trees.create_empty(path)
        written = time.monotonic() - t0
        complete = watcher.wait(tracker.done, cfg.max_wait, idle=cfg.idle)
        watcher.untrack(tracker)
        last = tracker.last()
        return {
            "seen": tracker.seen(),
            "total": len(paths),
            "complete": complete,
            "time_to_last": last - t0 if last else None,
            "writer": written,
        }

    return _run(make_watcher, [folder], [probe], cfg, body)


def git_checkout(make_watcher, cfg, root, template, relative_paths):
    """`git checkout` between two commits that differ in every file of the
    template repository (copied fresh under `root`), then a new file 1 s
    after git has finished."""
    folder = os.path.join(root, "g")
    os.makedirs(folder)
    repo = os.path.join(folder, "repo")
    trees.copy_tree(template, repo)
    probe = trees.make_probe(folder)
    files = [os.path.join(repo, rel) for rel in relative_paths]
    late = os.path.join(folder, "after-checkout.txt")

    def body(watcher):
        tracker = watcher.track(Tracker(files))
        late_tracker = watcher.track(Tracker([late]))
        t0 = time.monotonic()
        trees.git_checkout(repo, "one", cfg.max_wait)
        git_done = time.monotonic()
        time.sleep(max(0.0, git_done + 1.0 - time.monotonic()))
        t_late = time.monotonic()
        trees.create_empty(late)
        complete = watcher.wait(
            lambda: tracker.done() and late_tracker.done(),
            cfg.max_wait,
            idle=cfg.idle)
        watcher.untrack(tracker)
        watcher.untrack(late_tracker)
        last = tracker.last()
        late_seen = late_tracker.first.get(late)
        return {
            "seen": tracker.seen(),
            "total": len(files),
            "complete": complete,
            "time_to_last": last - t0 if last else None,
            "git": git_done - t0,
            "late_delay": late_seen - t_late if late_seen else None,
        }

    return _run(make_watcher, [folder], [probe], cfg, body)


def startup(make_watcher, cfg, root, probe):
    """Start-up on a large tree: from the start of the process until a write
    in the deepest folder (repeated every 20 ms) is reported; for inotifywait
    also until it says its watches are established."""
    watcher = make_watcher([root])
    tracker = watcher.track(Tracker([probe]))
    watcher.start()
    try:
        seen = watcher.wait(tracker.done,
                            cfg.max_wait,
                            poll=lambda: trees.append(probe),
                            poll_every=POLL_EVERY)
        first = tracker.first.get(probe)
        established = None
        if watcher.name == "inotifywait":
            t = watcher.stderr_time("Watches established.", 0 if seen else 1)
            established = t - watcher.started_at if t else None
        result = {
            "first_change": first - watcher.started_at if first else None,
            "established": established,
            "complete": seen,
        }
    finally:
        watcher.stop()
    return _finish(result, watcher)
