"""Every benchmark of the build and every comparison, in one run, and one
table of the figures against the goals set for them.

  python3 bench/report.py [--build DIR] [--repetitions N] [--rounds N]

Runs each Google Benchmark program the build lists in bench/benchmarks.txt
(the median of N repetitions of each case), then the comparisons, each in
interleaved rounds: bpres against the reference converter (bpres_reference.py;
only where Free Pascal built it), the allocation work built the 3.2 way against the
3.3 way (alloc.py; those four programs run there only) and the start-up of
every program against bare Qt (startup.py). Then prints the processor and
the load, and the table: first each goal's figure, the goal and whether it
is met, then every other figure measured. Exit status 0 when every goal is
met with room, 1 when one is not or could not be measured.

A goal is one entry in GOALS below: a figure worked out from the results,
a comparison and a limit. Benchmarks need no entry to be run and listed.

The figures are checked again on other machines, so a goal counts as met
only with room: the figure within 0.8 of the limit (a ratio of 0.08 for a
goal of 0.10). A limit stated against a baseline whose own figure is 1 (1.03 x
bare Qt, 1.5 x std::list) has its room on the excess over the baseline: within
0.8 of the allowed excess (1.024, 1.4). A figure inside the limit but not
inside the room is "met without room", which does not count.
"""

import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import alloc  # noqa: E402
import bpres_reference  # noqa: E402
import startup  # noqa: E402


BARE_QT = "bare Qt"
LEXER_BASELINE = "bare Qt with the lexer library"


class Results:
    """What one run measured, and the figures worked out from it; each
    figure is None when what it needs was not measured."""

    def __init__(self):
        self.benchmarks = {}  # program -> case name -> {"cpu_ms", "real_ms", "counters"}
        self.reference = None  # bpres_reference.measure()
        self.alloc = None     # alloc.measure()
        self.startup = None   # program -> (ms, MiB, cpu ms, time ratio, memory ratio), bare Qt first
        self.startup_against_design = {}  # (program, design baseline) -> (time ratio, memory ratio)
        self.failures = []

    def case(self, program, name):
        return self.benchmarks.get(program, {}).get(name)

    def cpu_ms(self, program, name):
        case = self.case(program, name)
        return case and case["cpu_ms"]

    def counter(self, program, name, counter):
        case = self.case(program, name)
        return case and case["counters"].get(counter)

    def cpu_ratio(self, program, name, base):
        ours, theirs = self.cpu_ms(program, name), self.cpu_ms(program, base)
        return ours / theirs if ours is not None and theirs else None

    def flatness(self, program, family, sizes):
        """The largest time per item over the sizes against the smallest."""
        per_item = [self.cpu_ms(program, "%s/%d" % (family, n)) for n in sizes]
        if any(t is None for t in per_item):
            return None
        per_item = [t / n for t, n in zip(per_item, sizes)]
        return max(per_item) / min(per_item)

    def reference_figure(self, direction, key):
        return self.reference[direction][key] if self.reference else None

    def startup_ratio(self, program, which, baseline=BARE_QT):
        """The program's time or memory ratio to bare Qt or to a design baseline."""
        if baseline == BARE_QT:
            entry = self.startup and self.startup.get(program)
            return entry and entry[3 if which == "time" else 4]
        entry = self.startup_against_design.get((program, baseline))
        return entry and entry[0 if which == "time" else 1]


# The share of a limit, or of the allowed excess over a baseline, that a figure
# may use for its goal to count as met.
ROOM = 0.8


class Goal:
    """`baseline`: the figure is a ratio to a baseline whose own figure is 1, and the
    limit allows an excess over it; the room is then taken on that excess."""

    def __init__(self, figure, measure, comparison, limit, unit="×", baseline=False):
        self.figure, self.measure, self.comparison, self.limit, self.unit = figure, measure, comparison, limit, unit
        self.baseline = baseline

    def room_limit(self):
        """The limit the figure must keep to be met with room."""
        if self.comparison == ">=":
            return 1 + (self.limit - 1) / ROOM if self.baseline else self.limit / ROOM
        return 1 + (self.limit - 1) * ROOM if self.baseline else self.limit * ROOM

    def within(self, value, limit):
        return {"<": value < limit, "<=": value <= limit, ">=": value >= limit}[self.comparison]

    def verdict(self, value):
        """"met" (with room), "met without room", "not met" or "not measured"."""
        if value is None:
            return "not measured"
        if self.within(value, self.room_limit()):
            return "met"
        return "met without room" if self.within(value, self.limit) else "not met"


BROADCAST = "BM_Broadcast/windows:%d/pending:%d"
LIST_SIZES = (1000, 10000, 100000, 1000000)
LABEL_COUNTS = (1000, 10000, 100000)
PROGRAMS = ["benchpad31", "benchpad32", "benchpad33", "benchpad34", "benchpad35"]
# Each program's limits on start-up, (limit, baseline) for the time to first
# paint and for the peak memory. 3.3 and 3.4 load the lexer library, which is
# theirs to load: their time limit allows for its load, and their memory is
# held against bare Qt loading it too, as the library's pages alone come to
# more than 3 % of bare Qt's.
STARTUP_LIMITS = {"benchpad31": ((1.10, BARE_QT), (1.10, BARE_QT)),
                  "benchpad32": ((1.10, BARE_QT), (1.10, BARE_QT)),
                  "benchpad33": ((1.08, BARE_QT), (1.03, LEXER_BASELINE)),
                  "benchpad34": ((1.08, BARE_QT), (1.03, LEXER_BASELINE)),
                  "benchpad35": ((1.03, BARE_QT), (1.03, BARE_QT))}

GOALS = [
    Goal("bpres decompile: CPU time against the reference converter's", lambda r: r.reference_figure("decompile", "cpu_ratio"),
         "<=", 0.10),
    Goal("bpres compile: CPU time against the reference converter's", lambda r: r.reference_figure("compile", "cpu_ratio"), "<=", 0.20),
    Goal("bpres decompile: peak memory against 2 × input + output",
         lambda r: r.reference_figure("decompile", "memory_ratio"), "<=", 1.0),
    Goal("bpres compile: peak memory against 2 × input + output",
         lambda r: r.reference_figure("compile", "memory_ratio"), "<=", 1.0),
    Goal("style broadcast: 1000 windows × 100 pending against 100 × 100",
         lambda r: r.cpu_ratio("styles_bench", BROADCAST % (1000, 100), BROADCAST % (100, 100)), "<=", 15),
    Goal("style broadcast: 1000 windows × 1000 pending, CPU time",
         lambda r: r.cpu_ms("styles_bench", BROADCAST % (1000, 1000)), "<", 50, " ms"),
] + [
    Goal("object list: indexed walk against std::list per item, %d items" % n,
         lambda r, n=n: r.counter("list_bench", "BM_IndexedWalkAgainstStdList/%d" % n, "list_against_std_list"),
         "<=", 1.5, baseline=True)
    for n in LIST_SIZES
] + [
    Goal("reading and freeing 1,000 to 100,000 labels: slowest against fastest per label",
         lambda r: r.flatness("reader_bench", "BM_ReadAndFreeLabels", LABEL_COUNTS), "<=", 1.5, baseline=True),
    Goal("language file template of 1,000 to 100,000 labels: slowest against fastest per label",
         lambda r: r.flatness("reader_bench", "BM_LanguageTemplateOfLabels", LABEL_COUNTS), "<=", 1.5, baseline=True),
] + [
    Goal("start-up of %s: %s against %s" % (program, "time to first paint" if which == "time" else "peak memory",
                                            STARTUP_LIMITS[program][which == "memory"][1]),
         lambda r, program=program, which=which: r.startup_ratio(program, which,
                                                                 STARTUP_LIMITS[program][which == "memory"][1]),
         "<=", STARTUP_LIMITS[program][which == "memory"][0], baseline=True)
    for program in PROGRAMS for which in ("time", "memory")
]

UNITS_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def run_benchmarks(results, programs, repetitions):
    for path in programs:
        if path in alloc.programs(os.path.dirname(path)).values():
            continue  # compared side by side in run_alloc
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


def run_reference(results, build, rounds):
    bpres = os.path.join(build, "tools", "bpres", "bpres")
    reference = os.path.join(build, "bench", "reference_converter")
    make_form = os.path.join(build, "bench", "make_large_form")
    if not os.path.exists(reference):
        results.failures.append("bpres against the reference converter: not built (Free Pascal's compiler fpc was not found)")
        return
    print("running bpres against the reference converter", file=sys.stderr, flush=True)
    try:
        results.reference = bpres_reference.measure(bpres, reference, make_form, rounds)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        results.failures.append("bpres against the reference converter: %s" % e)


def run_alloc(results, build, rounds):
    print("running the allocation work the 3.2 way and the 3.3 way", file=sys.stderr, flush=True)
    try:
        results.alloc = alloc.measure(os.path.join(build, "bench"), rounds)
    except (OSError, subprocess.CalledProcessError, ValueError) as e:
        results.failures.append("allocation work the 3.2 and the 3.3 way: %s" % e)


# What builds carry by design rather than by their own code, as the bare
# window built with it: the lexer library (3.1 to 3.4), and the process
# allocator with it (3.1, 3.2).
DESIGN_BASELINES = {LEXER_BASELINE: ("bare_qt_lexer_probe", ["benchpad33", "benchpad34"]),
                "bare Qt on mimalloc with the lexer library": ("bare_qt_mimalloc_lexer_probe",
                                                               ["benchpad31", "benchpad32"])}


def run_startup(results, build, rounds):
    print("running the start-up comparison", file=sys.stderr, flush=True)
    bench = os.path.join(build, "bench")
    bare = os.path.join(bench, "bare_qt_probe")
    probes = {program: os.path.join(bench, program + "_probe") for program in PROGRAMS}
    baselines = {name: os.path.join(bench, probe) for name, (probe, _) in DESIGN_BASELINES.items()}
    try:
        rounds_measured = startup.measure_rounds(bare, list(baselines.values()) + list(probes.values()), rounds)
    except (OSError, RuntimeError, subprocess.SubprocessError) as e:
        results.failures.append("start-up comparison: %s" % e)
        return
    summary = startup.summarise(rounds_measured, bare)
    results.startup = {BARE_QT: summary[bare]}
    results.startup.update((name, summary[baseline]) for name, baseline in baselines.items())
    results.startup.update((program, summary[probe]) for program, probe in probes.items())
    results.startup_against_design = {
        (program, name): startup.paired_ratios(rounds_measured, probes[program], baselines[name])
        for name, (_, programs) in DESIGN_BASELINES.items() for program in programs}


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
    and throughput where the case counts it), the object list's walks
    against std::list, the time per label of reading, the conversions'
    throughput, the allocation work both ways and the start-up medians."""
    rows = []
    for program, cases in results.benchmarks.items():
        for name, case in cases.items():
            value = format_time(case["cpu_ms"]) + " CPU"
            counters = case["counters"]
            if "bytes_per_second" in counters:
                value += ", %.1f MB/s" % (counters["bytes_per_second"] / 1e6)
            if "items_per_second" in counters:
                value += ", %.3g items/s" % counters["items_per_second"]
            value += "".join(", %s %.3g" % (name, figure) for name, figure in sorted(counters.items())
                             if name not in ("bytes_per_second", "items_per_second"))
            rows.append(("%s: %s" % (program, name), value))
    if results.reference:
        for direction in ("decompile", "compile"):
            d = results.reference[direction]
            rows.append(("bpres %s: CPU time, throughput, peak memory" % direction,
                         "%s, %.1f MB/s, %.1f MiB" % (format_time(d["bpres_cpu_s"] * 1e3), d["bpres_mb_per_s"],
                                                      d["bpres_rss_mib"])))
            rows.append(("reference converter %s: CPU time, throughput, peak memory" % direction,
                         "%s, %.1f MB/s, %.1f MiB" % (format_time(d["reference_cpu_s"] * 1e3), d["reference_mb_per_s"],
                                                      d["reference_rss_mib"])))
        rows.append(("bpres against the reference converter: stream, text",
                     "%.1f MB, %.1f MB" % (results.reference["stream_mb"], results.reference["text_mb"])))
    for program, family, base in (("list_bench", "BM_ListGetForward", "BM_StdListIterate"),
                                  ("list_bench", "BM_ListGetUpAndDown", "BM_StdListUpAndDown"),
                                  ("list_bench", "BM_ListGetForwardVirtual", "BM_StdListIterate"),
                                  ("list_bench_plain", "BM_ListGetForward", "BM_StdListIterate"),
                                  ("list_bench_plain", "BM_ListGetUpAndDown", "BM_StdListUpAndDown"),
                                  ("list_bench_plain", "BM_ListGetForwardVirtual", "BM_StdListIterate")):
        for n in LIST_SIZES:
            ratio = results.cpu_ratio(program, "%s/%d" % (family, n), "%s/%d" % (base, n))
            if ratio is not None:
                rows.append(("%s: %s against %s, %d items" % (program, family, base, n), "%.3f ×" % ratio))
    for family in ("BM_ReadAndFreeLabels", "BM_LanguageTemplateOfLabels"):
        for n in LABEL_COUNTS:
            ms = results.cpu_ms("reader_bench", "%s/%d" % (family, n))
            if ms is not None:
                rows.append(("reader_bench: %s/%d, per label" % (family, n), format_time(ms / n) + " CPU"))
    if results.alloc:
        for flavour, cases in results.alloc.items():
            for case, (fast, slow, ratio) in cases.items():
                rows.append(("allocation work, %s flavour, %s: 3.2 way, 3.3 way, speed-up" % (flavour, case),
                             "%s, %s, %.2f ×" % (format_time(fast * 1e-6), format_time(slow * 1e-6), ratio)))
    if results.startup:
        for program, (ms, mib, cpu_ms, time_ratio, memory_ratio) in results.startup.items():
            rows.append(("start-up of %s: first paint, peak memory, processor time" % program,
                         "%.1f ms, %.1f MiB, %.1f ms (%.3f ×, %.3f ×)" % (ms, mib, cpu_ms, time_ratio, memory_ratio)))
        for (program, baseline), (time_ratio, memory_ratio) in results.startup_against_design.items():
            rows.append(("start-up of %s against %s: time, memory" % (program, baseline),
                         "%.3f ×, %.3f ×" % (time_ratio, memory_ratio)))
    return rows


def processor():
    """The processor's model name and how many logical processors there are."""
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model, os.cpu_count()


def format_load(load):
    return ", ".join("%.2f" % value for value in load)


VERDICT_CELL = {"met": "yes", "met without room": "without room", "not met": "NO", "not measured": "-"}


def print_table(results, load_before, load_after):
    """The machine, then the table; True when every goal is met with room
    and everything ran."""
    model, count = processor()
    print("Processor: %s, %d logical processors" % (model, count))
    print("Load average (1, 5, 15 minutes): %s at the start, %s at the end" % (format_load(load_before),
                                                                              format_load(load_after)))
    print("A goal is met with room: within %g of its limit, or of the allowed excess over a baseline" % ROOM)
    print()
    header = ("Figure", "Measured", "Goal", "Met")
    rows = []
    verdicts = []
    for goal in GOALS:
        value = goal.measure(results)
        verdict = goal.verdict(value)
        verdicts.append(verdict)
        room = format_value(goal.room_limit(), goal.unit, "%.4g")
        rows.append((goal.figure, format_value(value, goal.unit),
                     "%s %s (room: %s)" % (goal.comparison.replace("<=", "≤").replace(">=", "≥"),
                                           format_value(goal.limit, goal.unit, "%g"), room),
                     VERDICT_CELL[verdict]))
    rows += [(figure, value, "", "") for figure, value in other_figures(results)]
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(4)]
    print("  ".join("%-*s" % (widths[i], header[i]) for i in range(4)))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print("  ".join("%-*s" % (widths[i], row[i]) for i in range(4)).rstrip())
    for failure in results.failures:
        print("not measured: %s" % failure)
    met = verdicts.count("met")
    print("%d of %d goals met with room; %d more met without room" % (met, len(GOALS),
                                                                      verdicts.count("met without room")))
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
    load_before = os.getloadavg()
    run_benchmarks(results, programs, args.repetitions)
    run_reference(results, args.build, args.rounds)
    run_alloc(results, args.build, 2 * args.rounds)
    # Wall time to a first paint varies from run to run far more than
    # processor time does: many rounds.
    run_startup(results, args.build, 15 * args.rounds)
    return 0 if print_table(results, load_before, os.getloadavg()) else 1


if __name__ == "__main__":
    sys.exit(main())
