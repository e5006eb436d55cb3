"""The allocation benchmark built the 3.2 way (mimalloc) against the 3.3 way
(glibc's allocator), in the plain and the checked flavour: runs each pair
alternately, several rounds, and prints the median time per iteration and
the ratio 3.3 way / 3.2 way (above 1: the 3.2 way is faster).

  alloc.py BENCH_DIR [--rounds N]
"""

import argparse
import json
import os
import statistics
import subprocess


def run(program):
    output = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                            check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["real_time"] for b in json.loads(output)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench_dir")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    for flavour in ("plain", "checked"):
        ways = {way: os.path.join(args.bench_dir, "alloc_bench_%s_%s" % (way, flavour)) for way in ("32way", "33way")}
        times = {way: {} for way in ways}
        for _ in range(args.rounds):
            for way, program in ways.items():
                for name, value in run(program).items():
                    times[way].setdefault(name, []).append(value)
        print("%s flavour (%d rounds, median):" % (flavour, args.rounds))
        for name in times["32way"]:
            fast, slow = statistics.median(times["32way"][name]), statistics.median(times["33way"][name])
            print("  %-20s 3.2 way %10.1f us   3.3 way %10.1f us   ratio %.2f" % (
                name, fast / 1000, slow / 1000, slow / fast))


if __name__ == "__main__":
    main()
