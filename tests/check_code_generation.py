#!/usr/bin/env python3
"""Checks how the build compiles the code each program links.

Reads the build's compile_commands.json (the flags of every object, and the
target it belongs to) and link_closure.txt (the project's libraries on each
program's link line, written by bp_write_link_closure), then checks:

- the class library with its stream code, the tools and the benchmarks are
  optimised;
- the in-house layers and the packs a harness program links, and the
  program's own units, follow its build's flavour: no optimisation in
  benchpad31 to benchpad33, optimised in benchpad34 and benchpad35; the
  start-up probe of each program is built as the program is;
- each program links the packs its build carries, and bpres the stream code
  alone.

    check_code_generation.py --build DIR
"""
import argparse
import json
import os
import re
import shlex
import sys

CLASS_LIBRARY = {"rtl", "formstream", "base", "pngimage", "platform", "platform_qt"}
FLAVOURED = re.compile(r"^(?P<layer>typeinfo|framework|tables|styles|pack_\w+)_(?P<flavour>plain|checked)$")
OPTIMISATION = {"plain": "-O0", "checked": "-O2"}

# Harness programs: flavour, the packs they must link, the layers they must not.
_FRAMEWORK_PACKS = {"pack_skin", "pack_docking", "pack_editors", "pack_scintilla"}
_TUNED = {"pack_memory", "pack_cpu"}
_REPORTER = {"pack_crashreport"}
HARNESS = {
    "benchpad31": ("plain", _FRAMEWORK_PACKS | _TUNED | _REPORTER, set()),
    "benchpad32": ("plain", _FRAMEWORK_PACKS | _TUNED, _REPORTER),
    "benchpad33": ("plain", _FRAMEWORK_PACKS, _TUNED | _REPORTER),
    "benchpad34": ("checked", _FRAMEWORK_PACKS, _TUNED | _REPORTER),
    "benchpad35": ("checked", {"pack_editors"},
                   {"pack_skin", "pack_docking", "pack_scintilla", "framework", "styles", "tables"} | _TUNED
                   | _REPORTER),
}
HARNESS.update({program + "_probe": rule for program, rule in list(HARNESS.items())})
# Programs whose every object is optimised, and for bpres what it may link.
TOOLS = {"bpres": {"rtl", "formstream", "toolinput"}, "bplng": None, "bpcrash": None,
         "bpseal": None}
BENCHMARKS = ["reader_bench", "enum_bench", "styles_bench", "bpres_bench", "make_large_form", "bare_qt_probe"]


def object_flags(build):
    """Target name -> the optimisation level of each of its objects."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    levels = {}
    for entry in commands:
        words = shlex.split(entry["command"])
        output = words[words.index("-o") + 1]
        match = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        if not match:
            continue
        level = [w for w in words if re.fullmatch(r"-O[0-3sgz]?", w)]
        levels.setdefault(match.group(1), []).append((entry["file"], level[-1] if level else "-O0"))
    return levels


def link_closures(build):
    closures = {}
    with open(os.path.join(build, "link_closure.txt"), encoding="utf-8") as f:
        for line in f:
            name, _, libraries = line.partition(":")
            closures[name.strip()] = set(libraries.split())
    return closures


def check(build):
    """The problems found, and a line per harness program on what it links."""
    levels = object_flags(build)
    closures = link_closures(build)
    problems = []
    summary = []

    def expect_level(program, target, wanted):
        if target not in levels:
            problems.append(f"{program}: no compile commands for {target}")
        for source, level in levels.get(target, []):
            if level != wanted:
                problems.append(f"{program}: {os.path.relpath(source)} ({target}) compiled {level}, not {wanted}")

    for program, (flavour, packs, absent) in HARNESS.items():
        closure = closures.get(program)
        if closure is None:
            problems.append(f"{program}: not built")
            continue
        expect_level(program, program, OPTIMISATION[flavour])
        layers = set()
        for library in sorted(closure):
            if library in CLASS_LIBRARY:
                expect_level(program, library, "-O2")
                continue
            match = FLAVOURED.match(library)
            if not match:
                continue
            layers.add(match["layer"])
            if match["flavour"] != flavour:
                problems.append(f"{program}: links {library}, not the {flavour} flavour")
            expect_level(program, library, OPTIMISATION[flavour])
        summary.append(f"{program}: {', '.join(sorted(l for l in closure if FLAVOURED.match(l)))} "
                       f"compiled {OPTIMISATION[flavour]}; class library -O2")
        if packs - layers:
            problems.append(f"{program}: does not link {', '.join(sorted(packs - layers))}")
        if absent & layers:
            problems.append(f"{program}: links {', '.join(sorted(absent & layers))}")

    for program in list(TOOLS) + BENCHMARKS:
        closure = closures.get(program)
        if closure is None:
            if program in TOOLS:
                problems.append(f"{program}: not built")
            continue
        allowed = TOOLS.get(program)
        if allowed is not None and closure - allowed:
            problems.append(f"{program}: links {', '.join(sorted(closure - allowed))} besides the stream code")
        for target in [program] + sorted(closure):
            expect_level(program, target, "-O2")
    return problems, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    problems, summary = check(args.build)
    for line in problems or summary:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
