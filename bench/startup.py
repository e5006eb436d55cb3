"""Start-up cost of the programs against the same window written directly on
Qt: wall time from process start to the window's first paint, and peak
resident memory. Runs them all interleaved on one private X server and
prints the medians and each program's ratios to the bare window: the median
over the rounds of each round's ratio, so that a change in the machine's
load from one round to the next weighs on both sides of a ratio alike.

  startup.py BARE_QT_PROBE PROGRAM_PROBE... [--rounds N] [--baseline PROBE BASELINE_PROBE]
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402


# Seconds a run may take from start to exit.
RUN_DEADLINE_S = 60


def measure(desktop, program):
    """(ms from start to first paint, peak MiB, cpu ms) of one run. The probe
    reports its own peak: the rusage of a child counts the copy of this
    process it was forked from as well."""
    start = time.monotonic_ns()
    process = subprocess.Popen([program], env=desktop.env, stdout=subprocess.PIPE, text=True,
                               stderr=subprocess.DEVNULL)
    # A program that never paints is ended; its status says so below.
    watchdog = threading.Timer(RUN_DEADLINE_S, process.kill)
    watchdog.start()
    try:
        reported = dict(line.split() for line in process.stdout.read().splitlines() if len(line.split()) == 2)
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        watchdog.cancel()
    if status != 0 or not {"first-paint-ns", "peak-rss-kib"} <= reported.keys():
        raise RuntimeError("%s did not report its first paint and peak memory" % program)
    cpu_ms = (usage.ru_utime + usage.ru_stime) * 1000
    return (int(reported["first-paint-ns"]) - start) / 1e6, int(reported["peak-rss-kib"]) / 1024.0, cpu_ms


def measure_rounds(bare, programs, rounds=20):
    """Program path -> the rounds' (ms to first paint, peak MiB, cpu ms), as
    three lists, the bare window's included; every round runs every program."""
    everyone = [bare] + list(programs)
    results = {program: ([], [], []) for program in everyone}
    with Desktop(accessibility=False) as desktop:
        for program in everyone:  # warm the file cache
            measure(desktop, program)
        for round_index in range(rounds):
            # Each round starts one program further on, so that no program
            # always runs right after the same one.
            shift = round_index % len(everyone)
            for program in everyone[shift:] + everyone[:shift]:
                for series, value in zip(results[program], measure(desktop, program)):
                    series.append(value)
    return results


def paired_ratios(results, program, baseline):
    """(time ratio, memory ratio) of one program to a baseline, both in
    measure_rounds' results: the medians of each round's ratio."""
    (ms, mib, _), (base_ms, base_mib, _) = results[program], results[baseline]
    return (statistics.median(a / b for a, b in zip(ms, base_ms)),
            statistics.median(a / b for a, b in zip(mib, base_mib)))


def summarise(results, bare):
    """Program path -> (median ms to first paint, median peak MiB, median cpu
    ms, time ratio, memory ratio) from measure_rounds' results, the ratios
    to the bare window's (paired_ratios)."""
    return {program: tuple(statistics.median(series) for series in runs) + paired_ratios(results, program, bare)
            for program, runs in results.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bare")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--baseline", nargs=2, metavar=("PROGRAM", "BASELINE"),
                        help="also print PROGRAM's cost over BASELINE (both among the programs)")
    args = parser.parse_args()
    results = measure_rounds(args.bare, args.programs, args.rounds)
    print("%-20s %12s %12s %10s %10s %10s" % ("program", "first paint", "peak RSS", "cpu", "time", "memory"))
    for program, (ms, mib, cpu, time_ratio, memory_ratio) in summarise(results, args.bare).items():
        print("%-20s %9.1f ms %8.1f MiB %7.1f ms %10.3f %10.3f" % (
            os.path.basename(program), ms, mib, cpu, time_ratio, memory_ratio))
    print("(medians of %d rounds; ratios to %s, the median of each round's; cpu: user and system time of the"
          " whole run)" % (args.rounds, os.path.basename(args.bare)))
    if args.baseline:
        program, baseline = (results[p] for p in args.baseline)
        # Each round ran both within a second: the differences of a round
        # share that second's load on the machine.
        ms, mib, cpu = (statistics.median(a - b for a, b in zip(mine, theirs)) for mine, theirs in zip(program, baseline))
        print("%s over %s: first paint %+.1f ms, cpu %+.1f ms, peak RSS %+.2f MiB (medians of the rounds' differences)"
              % (os.path.basename(args.baseline[0]), os.path.basename(args.baseline[1]), ms, cpu, mib))


if __name__ == "__main__":
    main()
