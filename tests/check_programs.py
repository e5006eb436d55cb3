#!/usr/bin/env python3
"""Checks the five built programs as files: what they carry, what they need
and contain, and what the install step puts where.

    check_programs.py resources --bpres BPRES PROGRAM...
        each program's resource table holds exactly its build's resources,
        with the same bytes where every build carries the same
    check_programs.py needed --readme README PROGRAM...
        the README's table of shared libraries matches what each program
        needs at load time (the dynamic section's DT_NEEDED entries)
    check_programs.py symbols --program P --absent LIBRARY.a...
        P defines no function or variable of the given libraries
    check_programs.py install --build DIR
        cmake --install into a fresh folder: the programs, the crash
        reporter's helper bpcrash beside them (benchpad31 finds it there,
        sealed program unchanged), bplng, a desktop entry per program that
        desktop-file-validate accepts, and the icon
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

PROGRAMS = ["benchpad31", "benchpad32", "benchpad33", "benchpad34", "benchpad35"]
ICONS = 7  # the sizes the icon is drawn at
COMMON = {("MANIFEST", "1"), ("VERSION", "1"), ("GROUP_ICON", "MAINICON"), ("RCDATA", "DESCRIPTION"),
          ("RCDATA", "TFORM1")} | {("ICON", str(n)) for n in range(1, ICONS + 1)}
FRAMEWORK_ONLY = {("RCDATA", "TKFORM"), ("RCDATA", "TSYNTAXLANG")}
EXPECTED = {p: COMMON | (FRAMEWORK_ONLY if p != "benchpad35" else set()) for p in PROGRAMS}

MANIFEST_NEEDS = [r'type="win32"', r'version="1.0.0.0"', r'processorArchitecture="\*"',
                  r'name="Microsoft.Windows.Common-Controls"', r'version="6.0.0.0"', r'language="\*"',
                  r'publicKeyToken="6595b64144ccf1df"']
VERSION_TEXT = """[Fixed]
FileVersion=1.0.0.0
ProductVersion=1.0.0.0
FileType=Application
[StringFileInfo 040904E4]
CompanyName=
FileDescription=
FileVersion=1.0.0.0
InternalName=
LegalCopyright=
LegalTrademarks=
OriginalFilename=
ProductName=
ProductVersion=1.0.0.0
Comments=
[VarFileInfo]
Translation=0409 04E4
"""


def run(*args, input=None):
    return subprocess.run(list(args), check=True, capture_output=True, input=input).stdout


def check_resources(bpres, programs):
    problems = []
    contents = {}
    for path in programs:
        name = os.path.basename(path)
        table = {}
        for line in run(bpres, "list", path).decode().splitlines():
            kind, resource, _size = line.split()
            table[(kind, resource)] = run(bpres, "get", path, resource, kind)
        if set(table) != EXPECTED[name]:
            problems.append("%s: carries %s, expected %s" % (name, sorted(table), sorted(EXPECTED[name])))
        contents[name] = table
        decoded = run(bpres, "show", path, "1", "VERSION").decode()
        if decoded.split("\n", 1)[1] != VERSION_TEXT:
            problems.append("%s: version information reads\n%s" % (name, decoded))
        description = run(bpres, "show", path, "DESCRIPTION").decode()
        if description.split("\n", 1)[1] != "Orrin Software Kestrel Controls\n":
            problems.append("%s: description reads %r" % (name, description))
        if table.get(("RCDATA", "DESCRIPTION")) != "Orrin Software Kestrel Controls".encode("utf-16-le"):
            problems.append("%s: description is not the text in UTF-16" % name)
        manifest = table.get(("MANIFEST", "1"), b"").decode()
        problems += ["%s: manifest lacks %s" % (name, need) for need in MANIFEST_NEEDS
                     if not re.search(need, manifest)]
    # The same bytes wherever the builds carry the same resource; the test
    # window differs only in its caption.
    first = contents[os.path.basename(programs[0])]
    for name, table in contents.items():
        for key in sorted(set(table) & set(first)):
            mine, theirs = table[key], first[key]
            if key == ("RCDATA", "TFORM1"):
                # As text, the caption and the first word (3.5's window is an
                # object of its own, the others inherit) set aside.
                mine, theirs = (run(bpres, "decompile", "-", input=form).decode().split("\n") for form in (mine, theirs))
                caption = "  Caption = 'Benchpad %s.%s'" % (name[-2], name[-1])
                if caption not in mine:
                    problems.append("%s: TFORM1 without %s" % (name, caption.strip()))
                mine, theirs = ([re.sub(r"Benchpad 3\.\d", "", line) for line in text[1:]] for text in (mine, theirs))
            if mine != theirs:
                problems.append("%s: %s %s differs from %s's" % (name, key[0], key[1], programs[0]))
    return problems


def needed_libraries(path):
    """The DT_NEEDED entries of a 64-bit little-endian ELF file, in order,
    read from its dynamic section and the string table that section links."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, "%s: not a 64-bit little-endian ELF file" % path
    section_offset, = struct.unpack_from("<Q", data, 0x28)
    entry_size, count = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, section_offset + i * entry_size) for i in range(count)]
    needed = []
    for _, kind, _, _, offset, size, link, _, _, _ in sections:
        if kind != 6:  # SHT_DYNAMIC
            continue
        strings = sections[link][4]
        for at in range(offset, offset + size, 16):
            tag, value = struct.unpack_from("<qQ", data, at)
            if tag == 0:  # DT_NULL
                break
            if tag == 1:  # DT_NEEDED
                start = strings + value
                needed.append(data[start:data.index(b"\0", start)].decode())
    return needed


def readme_table(readme):
    """Library -> the programs the README says need it."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("| Library |") and "benchpad31" in line)
    header = [cell.strip() for cell in lines[start].strip("|").split("|")]
    columns = {index: name for index, name in enumerate(header) if name in PROGRAMS}
    table = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        library = cells[0].strip("`")
        table[library] = {columns[i] for i in columns if cells[i] == "yes"}
    return table


def check_needed(readme, programs):
    problems = []
    table = readme_table(readme)
    actual = {}
    for path in programs:
        for library in needed_libraries(path):
            actual.setdefault(library, set()).add(os.path.basename(path))
    for library in sorted(set(table) | set(actual)):
        if table.get(library, set()) != actual.get(library, set()):
            problems.append("%s: needed by %s, the README says %s" % (
                library, sorted(actual.get(library, [])) or "none", sorted(table.get(library, [])) or "none"))
    # The allocator comes before the C library, which it takes the place of.
    for path in programs:
        libraries = needed_libraries(path)
        if "libmimalloc.so.2" in libraries and libraries.index("libmimalloc.so.2") > libraries.index("libc.so.6"):
            problems.append("%s: needs mimalloc after the C library" % path)
    return problems


def defined_symbols(path):
    # POSIX's output format of nm: "name type value [size]" a line.
    output = run("nm", "--portability", "--defined-only", path).decode()
    kinds = "TDBR"  # functions and variables, not weak ones nor inline copies
    return {parts[0] for parts in (line.split() for line in output.splitlines())
            if len(parts) >= 3 and parts[1] in kinds}


def check_symbols(program, archives):
    problems = []
    mine = defined_symbols(program)
    for archive in archives:
        theirs = defined_symbols(archive)
        if not theirs:
            problems.append("%s defines nothing: cannot check against it" % archive)
        shared = sorted(mine & theirs)
        if shared:
            problems.append("%s contains %d symbols of %s, e.g. %s" % (
                os.path.basename(program), len(shared), os.path.basename(archive), shared[:3]))
    return problems


def check_install(build):
    problems = []
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        for program in PROGRAMS + ["bplng", "bpcrash"]:
            path = os.path.join(prefix, "bin", program)
            if not os.access(path, os.X_OK):
                problems.append("bin/%s not installed" % program)
        # The seal covers the program file as built: installing changes no byte.
        with open(os.path.join(build, "app", "benchpad31"), "rb") as built, \
                open(os.path.join(prefix, "bin", "benchpad31"), "rb") as installed:
            if built.read() != installed.read():
                problems.append("bin/benchpad31 differs from the sealed program that was built")
        for program in PROGRAMS:
            entry = os.path.join(prefix, "share", "applications", program + ".desktop")
            if not os.path.isfile(entry):
                problems.append("%s.desktop not installed" % program)
                continue
            check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            if check.returncode != 0 or check.stdout.strip():
                problems.append("%s.desktop: %s" % (program, (check.stdout + check.stderr).strip()))
            with open(entry, encoding="utf-8") as f:
                text = f.read()
            version = "%s.%s" % (program[-2], program[-1])
            for line in ("Exec=%s" % program, "Name=Benchpad %s" % version, "Icon=benchpad"):
                if line not in text.splitlines():
                    problems.append("%s.desktop lacks %s" % (program, line))
        icons = os.path.join(prefix, "share", "icons", "hicolor")
        for icon in ["scalable/apps/benchpad.svg", "48x48/apps/benchpad.png", "256x256/apps/benchpad.png"]:
            if not os.path.isfile(os.path.join(icons, icon)):
                problems.append("icon %s not installed" % icon)
        unexpected = sorted(set(os.listdir(prefix)) - {"bin", "share"})
        if unexpected:
            problems.append("installed besides bin and share: %s" % unexpected)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=["resources", "needed", "symbols", "install"])
    parser.add_argument("programs", nargs="*")
    parser.add_argument("--bpres")
    parser.add_argument("--readme")
    parser.add_argument("--absent", nargs="*", default=[])
    parser.add_argument("--build")
    args = parser.parse_args()
    if args.check == "resources":
        problems = check_resources(args.bpres, args.programs)
    elif args.check == "needed":
        problems = check_needed(args.readme, args.programs)
    elif args.check == "symbols":
        problems = check_symbols(args.programs[0], args.absent)
    else:
        problems = check_install(args.build)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
