"""The allocation benchmark built the 3.2 way (mimalloc) against the 3.3 way
(glibc's allocator), in the plain and the checked flavour: runs each pair
alternately, several rounds, the first of a pair the one that went second
in the round before, and prints the median CPU time per iteration (other
work on a shared machine weighs less in it than in wall time) and the ratio
3.3 way / 3.2 way (above 1: the 3.2 way is faster), the median of each
round's ratio: a change in the machine's load between rounds falls on both
sides of a ratio alike.

  alloc.py BENCH_DIR [--rounds N]
"""

import argparse
import json
import os
import statistics
import subprocess


NANOSECONDS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def run(program):
    """Case name -> CPU nanoseconds per iteration."""
    output = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                            check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["cpu_time"] * NANOSECONDS[b["time_unit"]] for b in json.loads(output)["benchmarks"]}


FLAVOURS = ("plain", "checked")
WAYS = ("32way", "33way")


def programs(bench_dir):
    """The four builds of the benchmark: (flavour, way) -> path."""
    return {(flavour, way): os.path.join(bench_dir, "alloc_bench_%s_%s" % (way, flavour))
            for flavour in FLAVOURS for way in WAYS}


def measure(bench_dir, rounds=5):
    """flavour -> case -> (median ns of the 3.2 way, of the 3.3 way, 3.3 way / 3.2 way)."""
    paths = programs(bench_dir)
    result = {}
    for flavour in FLAVOURS:
        times = {way: {} for way in WAYS}
        for round_index in range(rounds):
            for way in WAYS if round_index % 2 == 0 else reversed(WAYS):
                for name, value in run(paths[(flavour, way)]).items():
                    times[way].setdefault(name, []).append(value)
        result[flavour] = {}
        for name in times["32way"]:
            fast, slow = times["32way"][name], times["33way"][name]
            ratio = statistics.median(b / a for a, b in zip(fast, slow))
            result[flavour][name] = (statistics.median(fast), statistics.median(slow), ratio)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    for flavour, cases in measure(args.bench_dir, args.rounds).items():
        print("%s flavour (%d rounds, median):" % (flavour, args.rounds))
        for name, (fast, slow, ratio) in cases.items():
            print("  %-20s 3.2 way %10.1f us   3.3 way %10.1f us   ratio %.2f" % (name, fast / 1000, slow / 1000, ratio))


if __name__ == "__main__":
    main()
