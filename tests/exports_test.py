"""What a program exports of its own, from its dynamic symbol table.

  exports_test.py PROGRAM [SYMBOL...]

Passes when the program's own exported symbols are exactly the SYMBOLs
given. Not counted as the program's own: the C++ library's template
instances the compiler emits into every program, the linker's markers, the
C library's variables the program uses, and, in programs that carry the
crash reporter, the two run-time functions it interposes to record where
exceptions are thrown and to give every thread an alternate signal stack.
"""

import re
import subprocess
import sys

LINKER = {"_edata", "_end", "__bss_start", "_IO_stdin_used", "stdin", "stdout", "stderr", "environ", "__environ"}
INTERPOSED = {"__cxa_throw", "pthread_create"}
# "std::...", "void std::...", "vtable for std::..."
LIBRARY = re.compile(r"^(?:(?:vtable|typeinfo name|typeinfo|VTT|construction vtable) for )?(?:[\w:]+[ *&]+)?(?:std|__gnu_cxx)::")


def own_exports(program):
    # POSIX's output format of nm: "name type value [size]" a line; a
    # demangled name may hold spaces, the fields after it do not.
    listing = subprocess.run(["nm", "--portability", "-D", "-C", "--defined-only", program], check=True,
                             capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        fields = re.fullmatch(r"(.+) [A-Za-z] [0-9a-f]+(?: [0-9a-f]+)?", line)
        if not fields:
            continue
        name = fields.group(1).split("@")[0]
        if name in LINKER or LIBRARY.match(name):
            continue
        names.add(name)
    return names


def main():
    program, expected = sys.argv[1], set(sys.argv[2:])
    exported = own_exports(program)
    if expected:
        # The reporter's interposed functions must be there for it to work.
        expected |= INTERPOSED
    if exported != expected:
        print("%s exports %s, expected %s" % (program, sorted(exported), sorted(expected)))
        sys.exit(1)
    print("%s exports %s" % (program, sorted(exported) or "nothing of its own"))


if __name__ == "__main__":
    main()
