"""Start-up cost of benchpad35 against the same window written directly on
Qt: wall time from process start to the window's first paint, and peak
resident memory. Runs the two interleaved on one private X server and prints
the medians and their ratios.

  startup.py BENCHPAD_PROBE BARE_QT_PROBE [--rounds N]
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("benchpad")
    parser.add_argument("bare")
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    results = {args.benchpad: ([], []), args.bare: ([], [])}
    with Desktop(accessibility=False) as desktop:
        for program in (args.benchpad, args.bare):  # warm the file cache
            measure(desktop, program)
        for _ in range(args.rounds):
            for program in (args.benchpad, args.bare):
                ms, mib = measure(desktop, program)
                results[program][0].append(ms)
                results[program][1].append(mib)
    medians = {p: (statistics.median(t), statistics.median(m)) for p, (t, m) in results.items()}
    for program, (ms, mib) in medians.items():
        print("%-24s first paint %7.1f ms   peak RSS %6.1f MiB" % (os.path.basename(program), ms, mib))
    time_ratio = medians[args.benchpad][0] / medians[args.bare][0]
    memory_ratio = medians[args.benchpad][1] / medians[args.bare][1]
    print("ratio benchpad/bare: time %.3f, memory %.3f (%d rounds)" % (time_ratio, memory_ratio, args.rounds))


if __name__ == "__main__":
    main()
