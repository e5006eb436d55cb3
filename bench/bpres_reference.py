"""bpres against the reference converter, Free Pascal's own conversion
between memory streams (reference/reference_converter.pas), on the same
large generated form both ways: CPU time (user + system) and peak resident memory of each process,
interleaved, in one run. Each side reads the same input file and writes its
output to a file. Prints the medians, bpres's throughput and the ratios.

  bpres_reference.py BPRES REFERENCE MAKE_LARGE_FORM [--rounds N] [--size BYTES]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

MB = 1e6
MIB = 1024.0 * 1024.0


# Starts one process and reports its CPU seconds, peak resident KiB and
# exit status. It runs in an interpreter of its own: the kernel counts in a
# process's peak memory the memory of the parent that started it, and this
# script, which reads the files it compares, is far larger than bpres.
LAUNCHER = """
import os, sys
pid = os.fork()
if pid == 0:
    out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(out, 1)
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
print(usage.ru_utime + usage.ru_stime, usage.ru_maxrss, status)
"""


def run(argv, stdout_path=None):
    """CPU seconds and peak resident MiB of one process."""
    launched = subprocess.run([sys.executable, "-S", "-c", LAUNCHER, stdout_path or os.devnull] + argv,
                              capture_output=True, text=True, errors="replace", check=True)
    cpu, rss, status = launched.stdout.split()
    if int(status) != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(argv), launched.stderr.strip()))
    return float(cpu), int(rss) / 1024.0


def measure(bpres, reference, make_form, rounds=7, size=8700000):
    """Medians of both conversions by both programs, and what they mean."""
    with tempfile.TemporaryDirectory(prefix="bpres_reference.") as work:
        stream = os.path.join(work, "large.res")
        text = os.path.join(work, "large.txt")
        subprocess.run([make_form, stream, str(size)], check=True)
        run([bpres, "decompile", stream], text)
        # Both compile the same text, which the reference converter reads as well.
        run([bpres, "compile", text, os.path.join(work, "bpres.res")])
        run([reference, "compile", text, os.path.join(work, "reference.res")])
        with open(stream, "rb") as a, open(os.path.join(work, "bpres.res"), "rb") as b:
            if a.read() != b.read():
                raise RuntimeError("bpres does not compile its own text back to the stream")
        jobs = {
            ("decompile", "bpres"): lambda: run([bpres, "decompile", stream], os.path.join(work, "out.txt")),
            ("decompile", "reference"): lambda: run([reference, "decompile", stream, os.path.join(work, "reference.txt")]),
            ("compile", "bpres"): lambda: run([bpres, "compile", text, os.path.join(work, "out.res")]),
            ("compile", "reference"): lambda: run([reference, "compile", text, os.path.join(work, "reference.res")]),
        }
        samples = {key: ([], []) for key in jobs}
        for job in jobs.values():  # warm the file cache and the programs
            job()
        for _ in range(rounds):
            for key, job in jobs.items():
                cpu, rss = job()
                samples[key][0].append(cpu)
                samples[key][1].append(rss)
        sizes = {"stream": os.path.getsize(stream) / MB, "text": os.path.getsize(text) / MB}
    result = {"stream_mb": sizes["stream"], "text_mb": sizes["text"], "rounds": rounds}
    for direction, source, target in (("decompile", "stream", "text"), ("compile", "text", "stream")):
        ours = [statistics.median(v) for v in samples[(direction, "bpres")]]
        theirs = [statistics.median(v) for v in samples[(direction, "reference")]]
        result[direction] = {
            "bpres_cpu_s": ours[0],
            "reference_cpu_s": theirs[0],
            "cpu_ratio": ours[0] / theirs[0],
            "bpres_mb_per_s": sizes[source] / ours[0],
            "reference_mb_per_s": sizes[source] / theirs[0],
            "bpres_rss_mib": ours[1],
            "reference_rss_mib": theirs[1],
            # Peak memory, the program's own included, against twice the
            # input plus the output.
            "memory_ratio": ours[1] * MIB / MB / (2 * sizes[source] + sizes[target]),
        }
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bpres")
    parser.add_argument("reference")
    parser.add_argument("make_form")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--size", type=int, default=8700000)
    args = parser.parse_args()
    r = measure(args.bpres, args.reference, args.make_form, args.rounds, args.size)
    print("stream %.1f MB, text %.1f MB, %d rounds" % (r["stream_mb"], r["text_mb"], r["rounds"]))
    for direction in ("decompile", "compile"):
        d = r[direction]
        print("%-9s  bpres %6.1f ms CPU %7.1f MB/s %6.1f MiB   reference %7.1f ms CPU %6.1f MB/s %6.1f MiB   "
              "ratio %.3f   memory/(2 in + out) %.2f"
              % (direction, d["bpres_cpu_s"] * 1e3, d["bpres_mb_per_s"], d["bpres_rss_mib"], d["reference_cpu_s"] * 1e3,
                 d["reference_mb_per_s"], d["reference_rss_mib"], d["cpu_ratio"], d["memory_ratio"]))


if __name__ == "__main__":
    sys.exit(main())
