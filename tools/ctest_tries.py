#!/usr/bin/env python3
"""One line on a CTest run that retried its failed tests: how many tests
passed, which needed more than one try and how many, which failed every try.

  ctest_tries.py FIRST.xml [RETRY.xml...]

Each file is the JUnit report (ctest --output-junit) of one try: the first
of every test, then each rerun of those that had failed. Exit status 0 when
every test passed in the end.
"""
import sys
import xml.etree.ElementTree as ElementTree


def outcomes(path):
    """Test name -> passed, for one try."""
    return {case.get("name"): case.get("status") == "run" for case in ElementTree.parse(path).getroot().iter("testcase")}


def summarise(tries):
    first = tries[0]
    tries_taken = {}
    still_failing = {name for name, passed in first.items() if not passed}
    for number, rerun in enumerate(tries[1:], 2):
        for name in sorted(still_failing):
            if rerun.get(name):
                tries_taken[name] = number
        still_failing = {name for name in still_failing if not rerun.get(name)}
    total = len(first)
    if still_failing:
        line = "FAILED: %d of %d tests, every one of %d tries: %s" % (
            len(still_failing), total, len(tries), ", ".join(sorted(still_failing)))
    else:
        line = "passed: %d tests" % total
    if tries_taken:
        line += "; %d needed more than one try (a defect to mend): %s" % (
            len(tries_taken), ", ".join("%s (%d tries)" % item for item in sorted(tries_taken.items())))
    return line, not still_failing


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    line, passed = summarise([outcomes(path) for path in sys.argv[1:]])
    print(line)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
