#!/usr/bin/env python3
"""One line on a CTest run that retried its failed tests: how many tests
passed, which needed more than one try and how many, which never passed
(failed every try, or were not run, with CTest's reason: a test that skips
is not passed).

  ctest_tries.py FIRST.xml [RETRY.xml...]
  ctest_tries.py --self-test

Each file is the JUnit report (ctest --output-junit) of one try: the first
of every test, then each rerun of those that had failed. Exit status 0 when
every test passed in the end.
"""
import sys
import xml.etree.ElementTree as ElementTree

PASSED = "passed"
FAILED = "failed"


def outcomes_of(root):
    """Test name -> "passed", "failed" or "not run: REASON", for one try.
    Of two tests of one name (CTest allows that), the one that did not pass
    speaks for both."""
    found = {}
    for case in root.iter("testcase"):
        status = case.get("status")
        if status == "run":
            outcome = PASSED
        elif status in ("notrun", "disabled"):
            skipped = case.find("skipped")
            reason = skipped.get("message") if skipped is not None else (case.findtext("system-out") or status)
            outcome = "not run: " + reason.strip()
        else:
            outcome = FAILED
        if found.get(case.get("name"), PASSED) == PASSED:
            found[case.get("name")] = outcome
    return found


def outcomes(path):
    return outcomes_of(ElementTree.parse(path).getroot())


def summarise(tries):
    """The line, and whether every test passed in the end."""
    first = tries[0]
    tries_taken = {}
    never_passed = []
    for name in sorted(first):
        # A rerun holds only the tests it ran: CTest does not rerun a
        # skipped test.
        history = [one[name] for one in tries if name in one]
        if PASSED in history:
            if history.index(PASSED) > 0:
                tries_taken[name] = history.index(PASSED) + 1
        elif history[-1].startswith("not run"):
            never_passed.append("%s (%s)" % (name, history[-1]))
        else:
            never_passed.append("%s (failed %d %s)" % (name, len(history), "try" if len(history) == 1 else "tries"))
    total = len(first)
    if never_passed:
        line = "FAILED: %d of %d tests never passed: %s" % (len(never_passed), total, ", ".join(never_passed))
    else:
        line = "passed: %d tests" % total
    if tries_taken:
        line += "; %d needed more than one try (a defect to mend): %s" % (
            len(tries_taken), ", ".join("%s (%d tries)" % item for item in sorted(tries_taken.items())))
    return line, not never_passed


def self_test():
    """The line for each kind of run, and a JUnit report as CTest writes it."""
    report = ElementTree.fromstring(
        '<testsuite><testcase name="a" status="run"/><testcase name="b" status="fail"><failure/></testcase>'
        '<testcase name="c" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/></testcase>'
        '<testcase name="d" status="disabled"><system-out>Disabled</system-out></testcase>'
        '<testcase name="e" status="fail"/><testcase name="e" status="run"/></testsuite>')
    cases = [
        ("every test passed at once", [{"a": PASSED, "b": PASSED}], ("passed: 2 tests", True)),
        ("passed on the second and third try",
         [{"a": PASSED, "b": FAILED, "c": FAILED}, {"b": PASSED, "c": FAILED}, {"c": PASSED}],
         ("passed: 3 tests; 2 needed more than one try (a defect to mend): b (2 tries), c (3 tries)", True)),
        ("failed every try, and one passed late",
         [{"a": FAILED, "b": FAILED}, {"a": FAILED, "b": PASSED}, {"a": FAILED}],
         ("FAILED: 1 of 2 tests never passed: a (failed 3 tries); "
          "1 needed more than one try (a defect to mend): b (2 tries)", False)),
        ("skipped, never rerun", [{"a": PASSED, "s": "not run: SKIP_RETURN_CODE=77"}],
         ("FAILED: 1 of 2 tests never passed: s (not run: SKIP_RETURN_CODE=77)", False)),
        ("a rerun that lost a test", [{"a": FAILED}, {}],
         ("FAILED: 1 of 1 tests never passed: a (failed 1 try)", False)),
        ("a JUnit report", [outcomes_of(report)],
         ("FAILED: 4 of 5 tests never passed: b (failed 1 try), c (not run: SKIP_REGULAR_EXPRESSION_MATCHED), "
          "d (not run: Disabled), e (failed 1 try)", False)),
    ]
    ok = True
    for what, tries, expected in cases:
        got = summarise(tries)
        if got != expected:
            print("%s: %r, expected %r" % (what, got, expected))
            ok = False
    print("self-test " + ("passed" if ok else "FAILED"))
    return ok


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    line, passed = summarise([outcomes(path) for path in sys.argv[1:]])
    print(line)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
