"""Medians over the repetitions and the printed table."""

import statistics

from .scenarios import percentile

PROGRAMS = ("quellwatch", "inotifywait")


def median_of(runs, key):
    values = [run[key] for run in runs if run.get(key) is not None]
    return statistics.median(values) if values else None


def all_complete(runs):
    return bool(runs) and all(run.get("complete", True) for run in runs)


class Row:
    """One line of the table: a label, one cell per program and the ratio
    quellwatch / inotifywait of the two numbers."""

    def __init__(self, label, values, unit="", scale=1.0, digits=1,
                 flags=(False, False), total=None):
        self.label = label
        self.values = values
        self.unit = unit
        self.scale = scale
        self.digits = digits
        self.flags = flags
        self.total = total

    def cell(self, i):
        value = self.values[i]
        if value is None:
            return "none*" if self.flags[i] else "-"
        if self.total is not None:
            text = "%d/%d" % (round(value), self.total)
        else:
            text = "%.*f%s" % (self.digits, value * self.scale, self.unit)
        return text + ("*" if self.flags[i] else "")

    def ratio(self):
        qw, iw = self.values
        if qw is None or iw is None or iw == 0:
            return "-"
        r = qw / iw
        return "%.0f" % r if r >= 100 else "%.3g" % r


def latency_rows(label, results):
    samples = [[s for run in results[p] for s in run["samples"]]
               for p in PROGRAMS]
    missed = [sum(run["missed"] for run in results[p]) for p in PROGRAMS]
    flags = tuple(m > 0 for m in missed)
    n = max(len(s) + m for s, m in zip(samples, missed))
    rows = [
        Row("%s, median (n=%d)" % (label, n),
            [statistics.median(s) if s else None for s in samples], " ms",
            1000, 2, flags),
        Row("%s, p90" % label, [percentile(s, 0.9) for s in samples], " ms",
            1000, 2, flags),
    ]
    return rows


def counted_rows(label, results, extra=()):
    """Rows for a run that waits for a set of paths: how many were named and
    the time until the last, plus `extra` (key, label, unit, scale, digits)."""
    flags = tuple(not all_complete(results[p]) for p in PROGRAMS)
    total = max((run["total"] for p in PROGRAMS for run in results[p]),
                default=0)
    rows = [
        Row(label + ": named", [median_of(results[p], "seen")
                                for p in PROGRAMS],
            flags=flags, total=total),
        Row(label + ": time to last", [median_of(results[p], "time_to_last")
                                       for p in PROGRAMS], " s", 1, 3, flags),
    ]
    for key, text, unit, scale, digits in extra:
        rows.append(
            Row(label + ": " + text,
                [median_of(results[p], key) for p in PROGRAMS], unit, scale,
                digits, flags))
    return rows


def print_table(rows, out):
    header = ("Measurement", "quellwatch", "inotifywait", "ratio qw/iw")
    table = [header] + [(r.label, r.cell(0), r.cell(1), r.ratio())
                        for r in rows]
    widths = [max(len(line[i]) for line in table) for i in range(4)]
    for n, line in enumerate(table):
        out.write("  ".join(
            line[i].ljust(widths[i]) if i == 0 else line[i].rjust(widths[i])
            for i in range(4)).rstrip() + "\n")
        if n == 0:
            out.write("  ".join("-" * w for w in widths) + "\n")
