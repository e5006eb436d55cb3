"""Every benchmark of the build and both comparisons, in one run, and one
table of the figures against the goals set for them.

  python3 bench/report.py [--build DIR] [--repetitions N] [--rounds N]

Runs each Google Benchmark program the build lists in bench/benchmarks.txt
(the median of N repetitions of each case), bpres against its peer
(bpres_peer.py; only where Free Pascal built the peer) and the start-up
comparison (startup.py), then prints the table: first each goal's figure,
the goal and whether it is met, then every other figure measured. Exit
status 0 when every goal is met, 1 when one is not or could not be
measured.

A goal is one entry in GOALS below: a figure worked out from the results,
a comparison and a limit. Benchmarks need no entry to be run and listed.
"""

import argparse
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bpres_peer  # noqa: E402


class Results:
    """What one run measured, and the figures worked out from it; each
    figure is None when what it needs was not measured."""

    def __init__(self):
        self.benchmarks = {}  # program -> case name -> {"cpu_ms", "real_ms", "counters"}
        self.peer = None      # bpres_peer.measure()
        self.startup = None   # {"time": ratio, "memory": ratio, "lines": [...]}
        self.failures = []

    def case(self, program, name):
        return self.benchmarks.get(program, {}).get(name)

    def cpu_ms(self, program, name):
        case = self.case(program, name)
        return case and case["cpu_ms"]

    def cpu_ratio(self, program, name, base):
        ours, theirs = self.cpu_ms(program, name), self.cpu_ms(program, base)
        return ours / theirs if ours is not None and theirs else None

    def peer_figure(self, direction, key):
        return self.peer[direction][key] if self.peer else None

    def startup_figure(self, key):
        return self.startup[key] if self.startup else None


class Goal:
    def __init__(self, figure, measure, comparison, limit, unit="×"):
        self.figure, self.measure, self.comparison, self.limit, self.unit = figure, measure, comparison, limit, unit

    def met(self, value):
        return value < self.limit if self.comparison == "<" else value <= self.limit


BROADCAST = "BM_Broadcast/windows:%d/pending:%d"

GOALS = [
    Goal("bpres decompile: CPU time against the peer's", lambda r: r.peer_figure("decompile", "cpu_ratio"),
         "<=", 0.10),
    Goal("bpres compile: CPU time against the peer's", lambda r: r.peer_figure("compile", "cpu_ratio"), "<=", 0.20),
    Goal("bpres decompile: peak memory against 2 × input + output",
         lambda r: r.peer_figure("decompile", "memory_ratio"), "<=", 1.0),
    Goal("bpres compile: peak memory against 2 × input + output",
         lambda r: r.peer_figure("compile", "memory_ratio"), "<=", 1.0),
    Goal("style broadcast: 1000 windows × 100 pending against 100 × 100",
         lambda r: r.cpu_ratio("styles_bench", BROADCAST % (1000, 100), BROADCAST % (100, 100)), "<=", 15),
    Goal("style broadcast: 1000 windows × 1000 pending, CPU time",
         lambda r: r.cpu_ms("styles_bench", BROADCAST % (1000, 1000)), "<", 50, " ms"),
    Goal("start-up: time to first paint against bare Qt", lambda r: r.startup_figure("time"), "<=", 1.15),
    Goal("start-up: peak memory against bare Qt", lambda r: r.startup_figure("memory"), "<=", 1.15),
]

UNITS_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def run_benchmarks(results, programs, repetitions):
    for path in programs:
        program = os.path.basename(path)
        print("running %s" % program, file=sys.stderr, flush=True)
        command = [path, "--benchmark_format=json"]
        if repetitions > 1:
            command += ["--benchmark_repetitions=%d" % repetitions, "--benchmark_report_aggregates_only=true"]
        completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if completed.returncode != 0:
            results.failures.append("%s: exit status %d: %s" % (program, completed.returncode,
                                                                completed.stderr.strip()[-300:]))
            continue
        cases = results.benchmarks.setdefault(program, {})
        for entry in json.loads(completed.stdout)["benchmarks"]:
            if repetitions > 1 and entry.get("aggregate_name") != "median":
                continue
            scale = UNITS_TO_MS[entry["time_unit"]]
            counters = {k: v for k, v in entry.items()
                        if k in ("bytes_per_second", "items_per_second") or k not in KNOWN_FIELDS}
            cases[entry["run_name"]] = {"cpu_ms": entry["cpu_time"] * scale, "real_ms": entry["real_time"] * scale,
                                        "counters": counters}


# Fields of Google Benchmark's JSON entries that are not the benchmark's own counters.
KNOWN_FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
                "aggregate_name", "aggregate_unit", "error_occurred", "error_message", "label"}


def run_peer(results, build, rounds):
    bpres = os.path.join(build, "tools", "bpres", "bpres")
    peer = os.path.join(build, "bench", "form_convert_peer")
    make_form = os.path.join(build, "bench", "make_large_form")
    if not os.path.exists(peer):
        results.failures.append("bpres against its peer: no peer (Free Pascal's compiler fpc was not found)")
        return
    print("running bpres against its peer", file=sys.stderr, flush=True)
    try:
        results.peer = bpres_peer.measure(bpres, peer, make_form, rounds)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        results.failures.append("bpres against its peer: %s" % e)


STARTUP_RATIO = re.compile(r"^ratio (\S+): time ([\d.]+), memory ([\d.]+)")


def run_startup(results, build, rounds):
    print("running the start-up comparison", file=sys.stderr, flush=True)
    command = [sys.executable, os.path.join(HERE, "startup.py"), os.path.join(build, "bench", "benchpad35_probe"),
               os.path.join(build, "bench", "bare_qt_probe"), "--rounds", str(rounds)]
    completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = completed.stdout.splitlines()
    ratios = [STARTUP_RATIO.match(line) for line in lines]
    ratios = [m for m in ratios if m]
    if completed.returncode != 0 or not ratios:
        results.failures.append("start-up comparison: exit status %d: %s" % (completed.returncode,
                                                                             completed.stderr.strip()[-300:]))
        return
    # The worst program's ratios, should there be several.
    results.startup = {"time": max(float(m.group(2)) for m in ratios),
                       "memory": max(float(m.group(3)) for m in ratios),
                       "lines": [line for line in lines if not STARTUP_RATIO.match(line)]}


def format_value(value, unit, digits=None):
    if value is None:
        return "not measured"
    digits = digits or ("%.3f" if unit == "×" else "%.1f")
    return (digits % value) + (" ×" if unit == "×" else unit)


def format_time(ms):
    if ms >= 1000:
        return "%.3g s" % (ms / 1000)
    if ms >= 1:
        return "%.3g ms" % ms
    if ms >= 0.001:
        return "%.3g µs" % (ms * 1000)
    return "%.3g ns" % (ms * 1e6)


def other_figures(results):
    """Every figure measured that no goal names: benchmark cases (CPU time,
    and throughput where the case counts it), the conversions' throughput
    and the start-up medians."""
    rows = []
    for program, cases in results.benchmarks.items():
        for name, case in cases.items():
            value = format_time(case["cpu_ms"]) + " CPU"
            counters = case["counters"]
            if "bytes_per_second" in counters:
                value += ", %.1f MB/s" % (counters["bytes_per_second"] / 1e6)
            if "items_per_second" in counters:
                value += ", %.3g items/s" % counters["items_per_second"]
            rows.append(("%s: %s" % (program, name), value))
    if results.peer:
        for direction in ("decompile", "compile"):
            d = results.peer[direction]
            rows.append(("bpres %s: CPU time, throughput, peak memory" % direction,
                         "%s, %.1f MB/s, %.1f MiB" % (format_time(d["bpres_cpu_s"] * 1e3), d["bpres_mb_per_s"],
                                                      d["bpres_rss_mib"])))
            rows.append(("peer %s: CPU time, throughput, peak memory" % direction,
                         "%s, %.1f MB/s, %.1f MiB" % (format_time(d["peer_cpu_s"] * 1e3), d["peer_mb_per_s"],
                                                      d["peer_rss_mib"])))
        rows.append(("bpres against its peer: stream, text",
                     "%.1f MB, %.1f MB" % (results.peer["stream_mb"], results.peer["text_mb"])))
    if results.startup:
        for line in results.startup["lines"]:
            name, _, rest = line.partition(" ")
            rows.append(("start-up: %s" % name, " ".join(rest.split())))
    return rows


def print_table(results):
    """The table; True when every goal is met and everything ran."""
    header = ("Figure", "Measured", "Goal", "Met")
    rows = []
    met = 0
    for goal in GOALS:
        value = goal.measure(results)
        ok = value is not None and goal.met(value)
        met += ok
        rows.append((goal.figure, format_value(value, goal.unit),
                     "%s %s" % (goal.comparison.replace("<=", "≤"), format_value(goal.limit, goal.unit, "%g")),
                     "yes" if ok else "NO" if value is not None else "-"))
    rows += [(figure, value, "", "") for figure, value in other_figures(results)]
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(4)]
    print("  ".join("%-*s" % (widths[i], header[i]) for i in range(4)))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print("  ".join("%-*s" % (widths[i], row[i]) for i in range(4)).rstrip())
    for failure in results.failures:
        print("not measured: %s" % failure)
    print("%d of %d goals met" % (met, len(GOALS)))
    return met == len(GOALS) and not results.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--repetitions", type=int, default=3, help="of each benchmark case (the median counts)")
    parser.add_argument("--rounds", type=int, default=7, help="of each comparison (the median counts)")
    args = parser.parse_args()
    listing = os.path.join(args.build, "bench", "benchmarks.txt")
    if not os.path.exists(listing):
        sys.exit("%s: not there; build the benchmarks first (cmake --build %s)" % (listing, args.build))
    with open(listing, encoding="utf-8") as f:
        programs = [line.strip() for line in f if line.strip()]
    results = Results()
    run_benchmarks(results, programs, args.repetitions)
    run_peer(results, args.build, args.rounds)
    run_startup(results, args.build, 3 * args.rounds)
    return 0 if print_table(results) else 1


if __name__ == "__main__":
    sys.exit(main())
