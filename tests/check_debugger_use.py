#!/usr/bin/env python3
"""Checks that no test or benchmark changes a program through a debugger.

A debugger may attach to a program, let it run and detach: that is what a
user does, and what the leak report looks for. Writing a register or the
program counter, or calling a function inside the program, depends on the
processor and the kernel (gdb cannot write the extended register state on
every machine), so a test that does it passes on one machine and fails on
the next. Faults are brought about with a preloaded library or a test build
instead (tests/e2e/exitfault.cpp).

Every file under tests/ and bench/ is read; the debugger's commands are
found in the strings of files that run one, and in debugger scripts.

    check_debugger_use.py [--root DIR]     check the tree, list every finding
    check_debugger_use.py --self-test      check that each rule catches what it should
"""
import argparse
import os
import re
import sys

FOLDERS = ("tests", "bench")
SCRIPT_EXTENSIONS = (".gdb", ".lldb")
DEBUGGERS = re.compile(r"\b(gdb|lldb)\b")

REGISTERS = (r"pc|sp|fp|ps|[re]?ip|[re]?[abcd]x|[re]?[sd]i|[re]?[sb]p|r(?:[89]|1[0-5])[dwb]?|[abcd][lh]"
             r"|e?flags|[xyz]mm\d+|[cdefgs]s|[fg]s_base|st\d")
# (what it does, pattern)
RULES = [
    ("writes a register", re.compile(r"\$(?:%s)\s*=(?!=)" % REGISTERS)),
    ("calls a function in the program", re.compile(r"""(?:^|["'\s])call\s+\S""")),
    # print, output, printf, set and eval evaluate expressions: a name right
    # before an opening parenthesis is a call.
    ("calls a function in the program",
     re.compile(r"""(?:^|["'])\s*(?:print|p|output|printf|set|eval|x)\b[^"\n]*?[A-Za-z_]\w*'?\(""")),
]

SELF = os.path.abspath(__file__)


def findings_in(text, whole_file_is_script):
    """(line number, what) for each command that changes the program."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        if not whole_file_is_script:
            # Only the strings of a line are commands for the debugger.
            line = " ".join(m.group(0) for m in re.finditer(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'', line))
            if not line:
                continue
        for what, pattern in RULES:
            if pattern.search(line):
                found.append((number, what))
                break
    return found


def check(root):
    problems = []
    for folder in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                path = os.path.join(directory, name)
                if os.path.abspath(path) == SELF:
                    continue
                try:
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                except (UnicodeDecodeError, OSError):
                    continue
                script = name.endswith(SCRIPT_EXTENSIONS)
                if not script and not DEBUGGERS.search(text):
                    continue
                for number, what in findings_in(text, script):
                    problems.append("%s:%d: %s through a debugger" % (os.path.relpath(path, root), number, what))
    return problems


def self_test():
    """Each rule on a line it must catch and on lines it must let pass."""
    caught = [
        ('args = ["gdb", "-ex", "set $pc = 0x401000"]', False),
        ('cmd = "set $rdi = 1"', False),
        ("commands = ['set var $rip=func']", False),
        ('subprocess.run(["gdb", "-p", pid, "-ex", "call (void)madTraceProcess()"])', False),
        ('queries = ["print (int)(unsigned char) mi_is_in_heap_region(ptr)"]', False),
        ("\"set $class = ((void*(*)(long)) 'FindClass(x)')(6)\"", False),
        ("p $eflags = 0", True),
        ("call abort()", True),
        ("print some_function(1)", True),
    ]
    passed = [
        ('args = ["gdb", "-nx", "-batch", "-p", str(pid), "-ex", "continue"]', False),
        ('commands = ["set pagination off", "handle all nostop noprint pass", "detach"]', False),
        ('print("gdb ended: " + output)', False),
        ('assert x == 1, "the caller (a test) checks $pc == value"', False),
        ("info registers", True),
        ("continue", True),
    ]
    ok = True
    for line, script in caught:
        if not findings_in(line, script):
            print("not caught: %r" % line)
            ok = False
    for line, script in passed:
        if findings_in(line, script):
            print("caught wrongly: %r" % line)
            ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(SELF), ".."))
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
