"""How long the crash reporter takes from a fault to its box, and how large
a typical report is. Runs crashtest (with its helper beside it) on a private
X server: a fatal signal sent from outside and an exception in a click
handler, several rounds each, and prints the medians; with --benchpad31, a
fatal signal sent to benchpad31 as well. With --baseline, another build of the
same programs (an older one, say) runs in the same rounds, each round one
after the other, and the ratio of their medians is printed: timings on a
shared machine compare only side by side.

  crash_box.py CRASHTEST HELPER [--benchpad31 PATH] [--rounds N]
               [--baseline CRASHTEST HELPER [BENCHPAD31]]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402


def visible_titles(desktop):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=desktop.env,
                           capture_output=True, text=True).stdout.split()
    return {w: subprocess.run(["xdotool", "getwindowname", w], env=desktop.env, capture_output=True,
                              text=True).stdout.strip() for w in found}


def wait_for_title(desktop, *titles, timeout=30):
    """The first visible window with one of the titles."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for window, name in visible_titles(desktop).items():
            if name in titles:
                return window
        time.sleep(0.005)
    raise RuntimeError("no window %r" % (titles,))


def one_round(desktop, program, fault, caption="Crash test"):
    folder = os.path.dirname(program)
    process = subprocess.Popen([program], env=desktop.env, cwd=folder, stderr=subprocess.DEVNULL)
    main = wait_for_title(desktop, caption)
    if fault == "signal":
        start = time.monotonic()
        os.kill(process.pid, signal.SIGSEGV)
    else:
        # The first button, "exception", at the window's top left.
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", main], env=desktop.env, capture_output=True,
            text=True).stdout.split())
        x, y = int(geometry["X"]) + 100, int(geometry["Y"]) + 20
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], env=desktop.env, check=True)
        start = time.monotonic()
        subprocess.run(["xdotool", "click", "1"], env=desktop.env, check=True)
    # The wait box "Information" comes first unless the report is ready
    # before the boxes are.
    wait_for_title(desktop, "Information", os.path.basename(program))
    first = time.monotonic() - start
    wait_for_title(desktop, os.path.basename(program))
    elapsed = time.monotonic() - start
    size = os.path.getsize(os.path.join(folder, "bugreport.txt"))
    os.unlink(os.path.join(folder, "bugreport.txt"))
    # Done: the program and its helper go.
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry).startswith(folder + "/"):
                    os.kill(int(entry), signal.SIGKILL)
            except OSError:
                pass
    process.wait()
    return first * 1000, elapsed * 1000, size


def install(folder, crashtest, helper, benchpad31):
    """The programs beside their helper in a folder of their own; the runs
    they make: (name, program, fault, caption)."""
    os.mkdir(folder)
    shutil.copy2(helper, os.path.join(folder, "bpcrash"))
    shutil.copy2(crashtest, os.path.join(folder, "crashtest"))
    runs = [("crashtest", os.path.join(folder, "crashtest"), "signal", "Crash test"),
            ("crashtest", os.path.join(folder, "crashtest"), "exception", "Crash test")]
    if benchpad31:
        shutil.copy2(benchpad31, os.path.join(folder, "benchpad31"))
        runs.append(("benchpad31", os.path.join(folder, "benchpad31"), "signal", "Benchpad 3.1"))
    return runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("crashtest")
    parser.add_argument("helper")
    parser.add_argument("--benchpad31")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--baseline", nargs="+", metavar="PATH", help="CRASHTEST HELPER [BENCHPAD31] of the build to compare with")
    args = parser.parse_args()
    if args.baseline and len(args.baseline) not in (2, 3):
        parser.error("--baseline takes CRASHTEST HELPER [BENCHPAD31]")
    with Desktop(accessibility=False) as desktop, tempfile.TemporaryDirectory() as folder:
        builds = [("", install(os.path.join(folder, "this"), args.crashtest, args.helper, args.benchpad31))]
        if args.baseline:
            baseline_benchpad31 = args.baseline[2] if len(args.baseline) > 2 and args.benchpad31 else None
            builds.append(("base", install(os.path.join(folder, "baseline"), args.baseline[0], args.baseline[1], baseline_benchpad31)))
        for index in range(len(builds[0][1])):
            kinds = [(label, runs[index]) for label, runs in builds if index < len(runs)]
            for _, (name, program, fault, caption) in kinds:
                one_round(desktop, program, fault, caption)  # warm the file cache
            measured = {label: ([], [], []) for label, _ in kinds}
            for _ in range(args.rounds):
                for label, (name, program, fault, caption) in kinds:
                    first, ms, size = one_round(desktop, program, fault, caption)
                    for values, value in zip(measured[label], (first, ms, size)):
                        values.append(value)
            for label, (name, program, fault, caption) in kinds:
                firsts, times, sizes = measured[label]
                print("%-10s %-9s %-4s fault to first box %5.0f ms, to the exception box %5.0f ms (min %4.0f, max %4.0f);"
                      " report %6d bytes (medians)"
                      % (name, fault, label, statistics.median(firsts), statistics.median(times), min(times), max(times),
                         statistics.median(sizes)))
            if len(kinds) == 2:
                ours, theirs = (statistics.median(measured[label][1]) for label, _ in kinds)
                print("%-10s %-9s      to the exception box: %.2f x the baseline's" % (kinds[0][1][0], kinds[0][1][2],
                                                                                   ours / theirs))


if __name__ == "__main__":
    main()
