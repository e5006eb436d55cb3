#!/usr/bin/env python3
"""Checks that every #include in the source tree keeps to the layers.

Each source file belongs to the layer of the folder it sits in (LAYERS). A
file may include project headers of its own layer and of the layers listed
as below it (MAY_INCLUDE); project headers are named from the project root
("platform/Forms.h"), and the named file must exist. Qt headers may appear
only in the files and folders of QT_ALLOWED. A file in a folder no layer
claims is an error too, so a new folder gets its place deliberately.

    check_layers.py [--root DIR]     check the tree, list every violation
    check_layers.py --self-test      check that each rule catches what it should
"""
import argparse
import os
import re
import sys
import tempfile

# Folder to layer. A file belongs to the layer of the nearest folder above
# it that is named here.
LAYERS = {
    "base": "base",
    "typeinfo": "typeinfo",
    "platform": "class library",
    "platform/qt": "Qt backend",
    "packs": "packs",
    "framework": "framework",
    "tables": "tables",
    "styles": "styles",
    "tools/toolinput": "tool input",
    "tools/bpres": "bpres",
    "tools/bplng": "programs",
    "tools/bpcrash": "programs",
    "app": "programs",
    "tests": "programs",
    "bench": "programs",
}

# What each layer may include besides itself: the base <- typeinfo <- the
# class library <- packs <- framework <- styles, with tables beside the
# framework. typeinfo sits under the class library, whose form reader calls
# its enumeration lookup. bpres stands on the base and the tools' input
# alone.
_CLASS_LIBRARY = {"base", "typeinfo", "class library"}
MAY_INCLUDE = {
    "base": set(),
    "typeinfo": {"base"},
    "class library": {"base", "typeinfo"},
    "Qt backend": _CLASS_LIBRARY,
    "packs": _CLASS_LIBRARY,
    "framework": _CLASS_LIBRARY | {"packs"},
    "tables": _CLASS_LIBRARY | {"packs"},
    "styles": _CLASS_LIBRARY | {"packs", "framework", "tables"},
    "tool input": {"base"},
    "bpres": {"base", "tool input"},
    "programs": set(LAYERS.values()),
}

# The only places that may include Qt: the class library's backend, and the
# benchmark programs that measure a bare Qt window against ours. A pack or
# tool that needs Qt of its own is added here, by name.
QT_ALLOWED = [
    "platform/qt/",
    "bench/bare_qt.cpp",
    "bench/FirstPaintProbe.cpp",
    # Tests of the Qt backend, which look at the widgets it made, and the
    # window tests' font measuring tool, which names the face Qt draws.
    "tests/qtwidgetset_test.cpp",
    "tests/e2e/fontmetrics.cpp",
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*$|q[a-z_]+\.h$)")


def layer_of(path):
    folder = os.path.dirname(path)
    while folder and folder not in LAYERS:
        folder = os.path.dirname(folder)
    return LAYERS.get(folder)


def qt_allowed(path):
    return any(path == entry or (entry.endswith("/") and path.startswith(entry)) for entry in QT_ALLOWED)


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        # Hidden folders and build trees (a CMake cache at their top) hold no
        # sources of the project.
        subfolders[:] = sorted(
            s for s in subfolders
            if not s.startswith(".") and not os.path.exists(os.path.join(folder, s, "CMakeCache.txt")))
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        if relative == ".":
            continue
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield f"{relative}/{name}"


def check(root):
    """Every violation in the tree, as 'file:line: what' lines."""
    problems = []
    for path in source_files(root):
        layer = layer_of(path)
        if layer is None:
            problems.append(f"{path}: in a folder that belongs to no layer")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            lines = source.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            where = f"{path}:{number}"
            if QT_HEADER.match(header):
                if not qt_allowed(path):
                    problems.append(f"{where}: includes Qt ({header}); only {', '.join(QT_ALLOWED)} may")
                continue
            target_layer = layer_of(header)
            if target_layer is None:
                if quoted:
                    problems.append(f'{where}: "{header}" does not name a module (write "folder/{header}")')
                continue
            if not os.path.isfile(os.path.join(root, header)):
                problems.append(f'{where}: "{header}" does not exist')
                continue
            if target_layer != layer and target_layer not in MAY_INCLUDE[layer]:
                problems.append(f'{where}: {layer} must not include {target_layer} ("{header}")')
    return problems


def self_test():
    """Builds small trees that break each rule once and checks each is caught."""
    cases = {
        "base reaching up": ({"base/A.h": '#include "platform/Forms.h"\n'}, "base must not include class library"),
        "class library including a pack": (
            {"platform/A.cpp": '#include "packs/skin/TeForm.h"\n'}, "class library must not include packs"),
        "pack including the framework": (
            {"packs/skin/A.cpp": '#include "framework/Lister.h"\n'}, "packs must not include framework"),
        "framework including tables": (
            {"framework/A.cpp": '#include "tables/UTILS.h"\n'}, "framework must not include tables"),
        "bpres including the class library": (
            {"tools/bpres/A.cpp": '#include "platform/Forms.h"\n'}, "bpres must not include class library"),
        "tool input including the class library": (
            {"tools/toolinput/A.cpp": '#include "platform/Forms.h"\n'}, "tool input must not include class library"),
        "pack including the Qt backend": (
            {"packs/docking/A.cpp": '#include "platform/qt/QtWidgetSet.h"\n'}, "packs must not include Qt backend"),
        "Qt outside its places": ({"framework/A.cpp": "#include <QWidget>\n"}, "includes Qt (QWidget)"),
        "Qt module path": ({"styles/A.cpp": "#include <QtWidgets/QLabel>\n"}, "includes Qt (QtWidgets/QLabel)"),
        "include without its module": ({"framework/A.cpp": '#include "Forms.h"\n'}, "does not name a module"),
        "include of a missing file": ({"framework/A.cpp": '#include "framework/Nothing.h"\n'}, "does not exist"),
        "file outside every layer": ({"elsewhere/A.cpp": "\n"}, "belongs to no layer"),
        "file in a folder named like a layer": ({"platformer/A.cpp": "\n"}, "belongs to no layer"),
    }
    existing = {"platform/Forms.h", "packs/skin/TeForm.h", "framework/Lister.h", "tables/UTILS.h",
                "platform/qt/QtWidgetSet.h", "typeinfo/TypInfo.h"}
    failures = []
    for name, (files, expected) in cases.items():
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**{p: "" for p in existing}, **files}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            problems = check(root)
            if len(problems) != 1 or expected not in problems[0]:
                failures.append(f"{name}: expected one problem with '{expected}', got {problems}")
    with tempfile.TemporaryDirectory() as root:
        allowed = {
            "platform/qt/B.cpp": '#include <QWidget>\n#include "platform/Forms.h"\n',
            "bench/bare_qt.cpp": "#include <QApplication>\n",
            "styles/S.cpp": '#include "framework/Lister.h"\n#include "tables/UTILS.h"\n#include <vector>\n',
            "app/P.cpp": '#include "platform/qt/QtWidgetSet.h"\n#include "styles/S.h"\n',
            "styles/S.h": "",
        }
        for path, text in {**{p: "" for p in existing}, **allowed}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        if check(root):
            failures.append(f"allowed includes reported: {check(root)}")
    for failure in failures:
        print(failure)
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return 0 if self_test() else 1
    problems = check(os.path.abspath(args.root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
