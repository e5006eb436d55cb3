"""How long the crash reporter takes from a fault to its box, and how large
a typical report is. Runs crashtest (with its helper beside it) on a private
X server: a fatal signal sent from outside and an exception in a click
handler, several rounds each, and prints the medians; with --benchpad31, a
fatal signal sent to benchpad31 as well.

  crash_box.py CRASHTEST HELPER [--benchpad31 PATH] [--rounds N]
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("crashtest")
    parser.add_argument("helper")
    parser.add_argument("--benchpad31")
    parser.add_argument("--rounds", type=int, default=10)
    args = parser.parse_args()
    with Desktop(accessibility=False) as desktop, tempfile.TemporaryDirectory() as folder:
        shutil.copy2(args.helper, os.path.join(folder, "bpcrash"))
        crashtest = os.path.join(folder, "crashtest")
        shutil.copy2(args.crashtest, crashtest)
        runs = [("crashtest", crashtest, "signal", "Crash test"), ("crashtest", crashtest, "exception", "Crash test")]
        if args.benchpad31:
            benchpad31 = os.path.join(folder, "benchpad31")
            shutil.copy2(args.benchpad31, benchpad31)
            runs.append(("benchpad31", benchpad31, "signal", "Benchpad 3.1"))
        for name, program, fault, caption in runs:
            one_round(desktop, program, fault, caption)  # warm the file cache
            firsts, times, sizes = [], [], []
            for _ in range(args.rounds):
                first, ms, size = one_round(desktop, program, fault, caption)
                firsts.append(first)
                times.append(ms)
                sizes.append(size)
            print("%-10s %-9s fault to first box %5.0f ms, to the exception box %5.0f ms (min %4.0f, max %4.0f);"
                  " report %6d bytes (medians)"
                  % (name, fault, statistics.median(firsts), statistics.median(times), min(times), max(times),
                     statistics.median(sizes)))


if __name__ == "__main__":
    main()
