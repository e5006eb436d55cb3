"""Start-up cost of the programs against the same window written directly on
Qt: wall time from process start to the window's first paint, and peak
resident memory. Runs them all interleaved on one private X server and
prints the medians and each program's ratios to the bare window.

  startup.py BARE_QT_PROBE PROGRAM_PROBE... [--rounds N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402


def measure(desktop, program):
    start = time.monotonic_ns()
    process = subprocess.Popen([program], env=desktop.env, stdout=subprocess.PIPE, text=True,
                               stderr=subprocess.DEVNULL)
    line = process.stdout.readline().split()
    _, status, usage = os.wait4(process.pid, 0)
    if len(line) != 2 or line[0] != "first-paint-ns" or status != 0:
        raise RuntimeError("%s did not report its first paint" % program)
    return (int(line[1]) - start) / 1e6, usage.ru_maxrss / 1024.0


def measure_all(bare, programs, rounds=20):
    """Program path -> (median ms to first paint, median peak MiB), the bare
    window's included."""
    everyone = [bare] + list(programs)
    results = {program: ([], []) for program in everyone}
    with Desktop(accessibility=False) as desktop:
        for program in everyone:  # warm the file cache
            measure(desktop, program)
        for _ in range(rounds):
            for program in everyone:
                ms, mib = measure(desktop, program)
                results[program][0].append(ms)
                results[program][1].append(mib)
    return {p: (statistics.median(t), statistics.median(m)) for p, (t, m) in results.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bare")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    medians = measure_all(args.bare, args.programs, args.rounds)
    bare_ms, bare_mib = medians[args.bare]
    print("%-20s %12s %12s %10s %10s" % ("program", "first paint", "peak RSS", "time", "memory"))
    for program, (ms, mib) in medians.items():
        print("%-20s %9.1f ms %8.1f MiB %10.3f %10.3f" % (
            os.path.basename(program), ms, mib, ms / bare_ms, mib / bare_mib))
    print("(medians of %d rounds; ratios to %s)" % (args.rounds, os.path.basename(args.bare)))


if __name__ == "__main__":
    main()
