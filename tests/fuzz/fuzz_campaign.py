#!/usr/bin/env python3
"""A long fuzz campaign: each harness of a fuzz build in turn, at the lowest
priority, until it has run RUNS inputs or SECONDS have passed, whichever
comes first. Takes each harness's command from ctest (seeds, regression
cases, dictionary), keeps its corpus and whatever it finds under WORK, and
prints one line per harness: inputs run, coverage (edges and features), the
corpus, and findings.

    tests/fuzz/fuzz_campaign.py build-fuzz campaign --seconds 3600 --runs 10000000
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time


def fuzz_tests(build):
    listing = subprocess.run(["ctest", "--test-dir", build, "-L", "fuzz", "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    return [(t["name"].removeprefix("fuzz."), t["command"]) for t in json.loads(listing)["tests"]]


def campaign_command(command, corpus, artifacts, seconds, runs, timeout):
    program, *args = command
    flags = [a for a in args if a.startswith("-") and not a.startswith(("-max_total_time=", "-timeout="))]
    dirs = [a for a in args if not a.startswith("-")]
    # The first directory is where new inputs go: the campaign's own, which
    # starts from what ctest runs had found. At the lowest priority on a
    # busy machine an input may wait long for the processor: the timeout is
    # wall-clock time.
    return ([program] + flags + [f"-max_total_time={seconds}", f"-runs={runs}", f"-timeout={timeout}",
                                 f"-artifact_prefix={artifacts}/"] + [corpus] + dirs)


def summary(log):
    text = open(log, errors="replace").read()
    done = re.findall(r"#(\d+)\s+(?:DONE|INITED|NEW|REDUCE|pulse)\s+cov: (\d+) ft: (\d+) corp: (\d+)/(\S+)", text)
    runs = re.search(r"stat::number_of_executed_units: (\d+)", text)
    last = done[-1] if done else ("0", "0", "0", "0", "0b")
    return {"runs": int(runs.group(1)) if runs else int(last[0]), "cov": int(last[1]), "ft": int(last[2]),
            "corpus": f"{last[3]} ({last[4]})"}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("work")
    parser.add_argument("--seconds", type=int, default=3600)
    parser.add_argument("--runs", type=int, default=10_000_000)
    parser.add_argument("--timeout", type=int, default=300, help="seconds one input may take")
    parser.add_argument("--only", default="", help="comma-separated harness names")
    options = parser.parse_args()
    only = set(filter(None, options.only.split(",")))
    os.nice(19)
    rows = []
    for name, command in fuzz_tests(options.build):
        if only and name not in only:
            continue
        corpus = os.path.abspath(os.path.join(options.work, "corpus", name))
        artifacts = os.path.abspath(os.path.join(options.work, "findings", name))
        os.makedirs(corpus, exist_ok=True)
        os.makedirs(artifacts, exist_ok=True)
        log = os.path.join(options.work, name + ".log")
        started = time.monotonic()
        with open(log, "w") as out:
            status = subprocess.run(campaign_command(command, corpus, artifacts, options.seconds, options.runs,
                                                     options.timeout),
                                    stdout=out, stderr=subprocess.STDOUT).returncode
        row = summary(log)
        # A slow unit is only reported, and on a busy machine means little.
        found = [f for f in os.listdir(artifacts) if f.startswith(("crash-", "leak-", "timeout-", "oom-"))]
        row.update(name=name, status=status, minutes=(time.monotonic() - started) / 60, findings=len(found))
        rows.append(row)
        print(f"{name:24} {row['runs']:>11,} runs {row['minutes']:6.1f} min  cov {row['cov']:5}  ft {row['ft']:6}  "
              f"corpus {row['corpus']:>14}  findings {row['findings']}  exit {status}", flush=True)
    return 0 if all(r["status"] == 0 and r["findings"] == 0 for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
