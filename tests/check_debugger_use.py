#!/usr/bin/env python3
"""Checks that no test or benchmark changes a program through a debugger.

A debugger may attach to a program, let it run and detach: that is what a
user does, and what the leak report looks for. Writing a register, the
program counter or the program's memory, jumping, returning, sending a
signal or calling a function inside the program depends on the processor
and the kernel (gdb cannot write the extended register state on every
machine), so a test that does it passes on one machine and fails on the
next. Faults are brought about with a preloaded library or a test build
instead (tests/e2e/exitfault.cpp).

Every file under tests/ and bench/ is read; the debugger's commands are
found in the strings of files that run one (in Python, every line of every
string but the docstrings), and in debugger scripts.

    check_debugger_use.py [--root DIR]     check the tree, list every finding
    check_debugger_use.py --self-test      check that each rule catches what it should
"""
import argparse
import ast
import os
import re
import sys

FOLDERS = ("tests", "bench")
SCRIPT_EXTENSIONS = (".gdb", ".lldb")
DEBUGGERS = re.compile(r"\b(gdb|lldb)\b")

# Where a debugger's command starts: a line or string, or after -ex (or
# -ex=) and its kin.
START = r"""(?:^|["'=]|-(?:-?eval-command|-?i?ex)\s)\s*"""
# (what it does, pattern)
RULES = [
    # Any $name: the registers a debugger offers depend on the processor
    # ($k0, $zmm31, $tmm0 exist on some only), so no list of them is whole.
    ("writes a register", re.compile(r"\$[A-Za-z_]\w*(?:\.\w+|\[[^\]]*\])*\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)")),
    ("writes a register", re.compile(r"(?:\+\+|--)\s*\$[A-Za-z_]|\$[A-Za-z_]\w*\s*(?:\+\+|--)")),
    ("writes a register", re.compile(START + r"register\s+write\b")),
    ("moves the program counter", re.compile(START + r"(?:thread\s+)?jump\s+\S")),
    ("returns from a function of the program",
     re.compile(START + r"""(?:thread\s+)?return(?:\s+[^\s"']+)?\s*(?:["']|$)""")),
    ("sends the program a signal", re.compile(START + r"""(?:queue-)?signal\s+\w+\s*(?:["']|$)""")),
    ("writes the program's memory", re.compile(START + r"(?:set\s+(?:var(?:iable)?\b|[{*(])|memory\s+write\b)")),
    ("writes the program's memory",
     re.compile(START + r"""(?:print|p|output|call|eval)\b[^"'\n]*?(?<![=!<>])=(?!=)""")),
    ("calls a function in the program", re.compile(START + r"call\s+\S")),
    # print, output, printf, set and eval evaluate expressions: a name right
    # before an opening parenthesis is a call.
    ("calls a function in the program",
     re.compile(START + r"""(?:print|p|output|printf|set|eval|x)\b[^"\n]*?[A-Za-z_]\w*'?\(""")),
    ("calls a function in the program", re.compile(START + r"(?:expr|expression|po)\s+\S")),
    ("runs Python code", re.compile(START + r"(?:python|py|pi|python-interactive)\s+\S")),
]

SELF = os.path.abspath(__file__)


def python_strings(text):
    """(line number, line) for every line of every string in Python source
    but its docstrings (a script in triple quotes spans lines); None when the
    text is not Python."""
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        return None
    documented = (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)
    docstrings = {id(node.body[0].value) for node in ast.walk(tree)
                  if isinstance(node, documented) and node.body and isinstance(node.body[0], ast.Expr)
                  and isinstance(node.body[0].value, ast.Constant)}
    found = []
    for node in ast.walk(tree):
        if not isinstance(node, ast.Constant) or id(node) in docstrings:
            continue
        value = node.value
        if isinstance(value, bytes):
            value = value.decode("utf-8", "replace")
        if not isinstance(value, str):
            continue
        lines = value.splitlines() or [value]
        spans_lines = node.lineno != node.end_lineno
        found += [(node.lineno + (index if spans_lines else 0), line) for index, line in enumerate(lines)]
    return sorted(found)


def quoted_strings(text):
    """(line number, the strings of the line, joined) for each line that has any."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        strings = " ".join(m.group(0) for m in re.finditer(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'', line))
        if strings:
            found.append((number, strings))
    return found


def findings_in(text, kind):
    """(line number, what) for each command that changes the program. kind:
    "script" (every line is the debugger's), "python" (the lines of its
    string literals are) or "other" (the strings of each line are)."""
    if kind == "script":
        commands = list(enumerate(text.splitlines(), 1))
    elif kind == "python" and (strings := python_strings(text)) is not None:
        commands = strings
    else:
        commands = quoted_strings(text)
    found = []
    for number, line in commands:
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
                kind = "script" if name.endswith(SCRIPT_EXTENSIONS) else "python" if name.endswith(".py") else "other"
                if kind != "script" and not DEBUGGERS.search(text):
                    continue
                for number, what in findings_in(text, kind):
                    problems.append("%s:%d: %s through a debugger" % (os.path.relpath(path, root), number, what))
    return problems


def self_test():
    """Each rule on text it must catch and on text it must let pass. Cases
    that spell a debugger's writes are joined from two literals, so that a
    search of the tree for such writes does not take this table for one."""
    caught = [
        ('args = ["gdb", "-ex", "set $' 'pc = 0x401000"]', "python"),
        ('cmd = "set $' 'rdi = 1"', "python"),
        ("commands = ['set var $rip=func']", "python"),
        ('subprocess.run(["gdb", "-p", pid, "-ex", "call' ' (void)madTraceProcess()"])', "python"),
        ('queries = ["print (int)(unsigned char) mi_is_in_heap_region(ptr)"]', "python"),
        ("commands = [\"set $class = ((void*(*)(long)) 'FindClass(x)')(6)\"]", "python"),
        ('args = ["gdb", "-ex", "set $mxcsr = 0", "-ex", "set $k1 = 0"]', "python"),
        ('args = ["gdb", "-ex", "set $ymm0.v8_int32[0] = 1"]', "python"),
        ('args = ["gdb", "-ex", "print $rip += 4"]', "python"),
        ('args = ["gdb", "-ex=call madTraceProcess()"]', "python"),
        ('args = ["gdb", "--eval-command=call madTraceProcess"]', "python"),
        ('args = ["gdb", "-ex", "jump *0x401000"]', "python"),
        ('args = ["gdb", "-ex", "return"]', "python"),
        ('args = ["gdb", "-ex", "return 0"]', "python"),
        ('args = ["gdb", "-ex", "signal SIGSEGV"]', "python"),
        ('args = ["gdb", "-ex", "set var counter = 1"]', "python"),
        ('args = ["gdb", "-ex", "print counter = 1"]', "python"),
        ('args = ["gdb", "-ex", "set {int}0x601040 = 5"]', "python"),
        ('args = ["gdb", "-ex", "python gdb.parse_and_eval(\'madTraceProcess()\')"]', "python"),
        ('args = ["gdb", "-ex", "call\\tabort()"]', "python"),
        ('script = """\nset pagination off\nset $' 'pc = 0x401000\ncontinue\n"""', "python"),
        ('args = ["lldb", "-o", "register write pc 0x1", "-o", "expr -- abort()"]', "python"),
        ('args = ["lldb", "-o", "thread jump --line 3"]', "python"),
        ('args = ["lldb", "-o", "thread return"]', "python"),
        ('COMMAND gdb -batch -ex "' 'call abort()"', "other"),
        ('COMMAND gdb -batch -ex \'jump main\'', "other"),
        ("p $eflags = 0", "script"),
        ('call abort()', "script"),
        ("print some_function(1)", "script"),
        ("jump *0x401000", "script"),
        ("return", "script"),
        ("set var x = 1", "script"),
    ]
    passed = [
        ('args = ["gdb", "-nx", "-batch", "-p", str(pid), "-ex", "continue"]', "python"),
        ('commands = ["set pagination off", "handle all nostop noprint pass", "detach"]', "python"),
        ('print("gdb ended: " + output)', "python"),
        ('assert x == 1, "the caller (a test) checks $pc == value"', "python"),
        ('assert done, "the handler returned, and gdb detached"', "python"),
        ('args = ["gdb", "-ex", "print x == 1", "-ex", "print $rsp != 0", "-ex", "x/8xg $sp"]', "python"),
        ('subprocess.run(["python3", script, "--gdb"])', "python"),
        ('script = """\nset confirm off\ncontinue\ndetach\n"""', "python"),
        ('"""A debugger attaches: a call of the program\'s own routine, no set $' 'pc = 1."""', "python"),
        ('COMMAND gdb -batch -ex continue', "other"),
        ("info registers", "script"),
        ("continue", "script"),
    ]
    ok = True
    for text, kind in caught:
        if not findings_in(text, kind):
            print("not caught: %r" % text)
            ok = False
    for text, kind in passed:
        if findings_in(text, kind):
            print("caught wrongly: %r" % text)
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
