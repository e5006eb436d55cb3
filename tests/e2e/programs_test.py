"""End to end, on the built programs in a real X server: what sets the five
programs apart. Faults are brought about in the very program file users run,
by a library preloaded into it (exitfault.cpp) that turns the first click on
Exit into a call of the program's own failing routine; a debugger is only
attached, where being debugged is what the program looks for.

  programs_test.py --mode layout --program P... --artifacts DIR
      every program shows the same controls at the same places; only the
      caption differs
  programs_test.py --mode MODE --program P --caption TEXT --exit-fault LIB --artifacts DIR
      allocator-yes|allocator-no  malloc is mimalloc's and the application
                                  object lies in its heap, or mimalloc is absent
      lexer-yes|lexer-no          the lexer library is mapped, or not; and with
                                  the system's copy hidden and a decoy in the
                                  current folder the program runs without it
      icon                        the window's icon is the program's MAINICON
      leak                        a leaked object under a debugger: the box
                                  "Memory Leak Detected" names its class
      leak-detached               the same leak, debugger gone before exit: silent
      no-leak                     under a debugger without leaks: silent
      fault                       an exception in the click handler: the class
                                  library's plain box, nothing written
      reported-fault              the same exception under the crash reporter:
                                  its box, a report in "bugreport.txt";
                                  "close application" ends the program with
                                  a non-zero status
      assertion|no-assertion      a failed check in the enumeration lookup:
                                  "Assertion failure" with file and line, or
                                  (without checks) none
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, accessible_tree, end_with_parent, extents, wait_until, walk  # noqa: E402

LEXER = "libqscintilla2_qt6.so.15"


def controls(window):
    """Role, name and box, relative to the window, of every control."""
    origin = extents(window)[:2]
    found = []
    for accessible in walk(window):
        role = accessible.getRoleName()
        if role in ("label", "push button", "text"):
            x, y, w, h = extents(accessible)
            found.append((role, accessible.name, x - origin[0], y - origin[1], w, h))
    return sorted(found)


def click_exit(desktop, caption):
    button = [a for a in walk(accessible_tree(caption)) if a.getRoleName() == "push button"][0]
    x, y, w, h = extents(button)
    desktop.click(x + w // 2, y + h // 2)


def box_texts(title):
    box = accessible_tree(title)
    return box, [a.name for a in walk(box) if a.getRoleName() == "label"]


def press_ok(desktop, box):
    ok = [a for a in walk(box) if a.getRoleName() == "push button"][0]
    x, y, w, h = extents(ok)
    desktop.click(x + w // 2, y + h // 2)


class ExitFault:
    """The environment that preloads exitfault.cpp's library into a program,
    and what the library recorded: "armed" once Exit's handler is swapped,
    then how the first click went."""

    def __init__(self, desktop, library, mode):
        self.path = os.path.join(desktop.folder, "exit-fault-%s.json" % mode)
        self.env = {"LD_PRELOAD": library, "EXIT_FAULT": mode, "EXIT_FAULT_RECORD": self.path}

    def record(self):
        try:
            with open(self.path) as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return {}

    def wait(self, outcomes, what):
        wait_until(lambda: self.record().get("outcome") in outcomes + ("failed",), timeout=30, what=what)
        record = self.record()
        assert record["outcome"] != "failed", "the preloaded library could not do its work: %r" % record
        return record

    def wait_armed(self):
        """Before Exit is clicked: the handler is swapped once the message
        loop runs, which may be just after the window shows."""
        return self.wait(("armed",), "the first click on Exit to be armed")


def attach_debugger(desktop, pid, stay):
    """A debugger attached to the program, as a user attaches one: gdb
    attaches and lets the program run on, and then stays until the program
    ends (stay) or detaches at once. It changes nothing in the program."""
    check_ptrace_allowed()
    commands = ["set pagination off", "set confirm off", "handle all nostop noprint pass"]
    commands += ["continue"] if stay else ["detach"]
    args = ["gdb", "-nx", "-batch", "-p", str(pid)]
    for command in commands:
        args += ["-ex", command]
    gdb = subprocess.Popen(args, env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    desktop.processes.append(gdb)
    if stay:
        # Attached once the program's status names the tracer, running again
        # once its state is no longer "stopped".
        wait_until(lambda: tracer(pid) == gdb.pid or gdb.poll() is not None, timeout=60, what="gdb to attach")
        wait_until(lambda: state(pid) not in ("t", "T") or gdb.poll() is not None, timeout=60,
                   what="gdb to let the program run")
        assert gdb.poll() is None, "gdb ended: " + gdb.stdout.read()
    else:
        output = gdb.communicate(timeout=120)[0]
        assert gdb.returncode == 0, "gdb could not attach and detach:\n" + output
        assert tracer(pid) == 0 and state(pid) not in ("t", "T"), "the program is still held after gdb detached"
    return gdb


def check_ptrace_allowed():
    """Attaching needs ptrace permission: under Yama's ptrace_scope 1 a
    process may attach only to its descendants unless it has CAP_SYS_PTRACE;
    2 and 3 allow only that capability, or nothing."""
    try:
        with open("/proc/sys/kernel/yama/ptrace_scope") as f:
            scope = int(f.read())
    except FileNotFoundError:
        return
    if scope == 0:
        return
    with open("/proc/self/status") as f:
        effective = int([line.split()[1] for line in f if line.startswith("CapEff:")][0], 16)
    has_capability = bool(effective & (1 << 19))  # CAP_SYS_PTRACE
    assert scope < 3 and has_capability, (
        "this test attaches a debugger to a program it did not start itself, which this machine forbids: "
        "kernel.yama.ptrace_scope is %d and the test runs without CAP_SYS_PTRACE (run it as root, or set "
        "kernel.yama.ptrace_scope=0)" % scope)


def state(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def tracer(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("TracerPid:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        return 0
    return 0


def mapped(pid, name):
    with open("/proc/%d/maps" % pid) as maps:
        return [line.split()[-1] for line in maps if name in line]


def check_layout(desktop, args):
    seen = {}
    for program in args.program:
        version = os.path.basename(program)[-2:]
        caption = "Benchpad %s.%s" % (version[0], version[1])
        process = desktop.start(program)
        window_id = desktop.wait_for_window(caption)
        window = accessible_tree(caption)
        wait_until(lambda: len(controls(window)) == 3, what="three controls in " + caption)
        seen[caption] = controls(window)
        desktop.screenshot(os.path.join(args.artifacts, os.path.basename(program) + "-window.png"), window_id)
        click_exit(desktop, caption)
        assert process.wait(timeout=30) == 0
    # Every build shows the same controls with the same texts. Builds 3.1 to
    # 3.4 take the desktop's message font and scale to it, so their windows
    # match to the pixel; 3.5 keeps the font of its form resource and is
    # scaled for the screen alone, so only its controls and texts are compared.
    def kinds_and_texts(found):
        return [c[:2] for c in found]
    first = seen["Benchpad 3.1"] if "Benchpad 3.1" in seen else next(iter(seen.values()))
    for caption, found in seen.items():
        assert kinds_and_texts(found) == kinds_and_texts(first), "%s: %r, expected %r" % (caption, found, first)
        if caption != "Benchpad 3.5":
            assert found == first, "%s: %r, expected %r" % (caption, found, first)
    print("same controls at the same places:", first)


def check_allocator(desktop, args, expected):
    """The process allocator, asked inside the running program: malloc comes
    from mimalloc, and so do the application object our code made and its
    private part Qt made; or mimalloc is not even mapped."""
    fault = ExitFault(desktop, args.exit_fault, "heap")
    process = desktop.start(args.program, **fault.env)
    desktop.wait_for_window(args.caption)
    fault.wait_armed()
    libraries = mapped(process.pid, "libmimalloc")
    assert bool(libraries) == expected, "mimalloc mapped: %r" % libraries
    click_exit(desktop, args.caption)
    assert process.wait(timeout=30) == 0
    record = fault.record()
    assert record["outcome"] == "returned", record
    if expected:
        assert "libmimalloc" in os.path.basename(record["malloc_from"]), record
        assert (record["application_in_heap"], record["private_in_heap"], record["static_in_heap"]) == \
            (True, True, False), record
    else:
        assert os.path.basename(record["malloc_from"]).startswith("libc.so"), record
        assert not record["application_in_heap"] and not record["private_in_heap"], record


def check_lexer(desktop, args, expected, folder):
    process = desktop.start(args.program)
    desktop.wait_for_window(args.caption)
    loaded = mapped(process.pid, "libqscintilla2_qt6")
    assert bool(loaded) == expected, "lexer library mapped: %r" % loaded
    click_exit(desktop, args.caption)
    assert process.wait(timeout=30) == 0
    if not expected:
        return
    # Without the system's copy (a mount namespace in which the file is
    # empty), and with a decoy in the current folder that the library path
    # names relatively: the program starts and runs as before, without it.
    system_copy = os.path.realpath(os.path.join("/usr/lib/x86_64-linux-gnu", LEXER))
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                            'mount --bind /dev/null "$0"', system_copy], capture_output=True, text=True)
    assert probe.returncode == 0, (
        "this test hides the system's copy of the lexer library in a mount namespace of its own, which this "
        "machine does not allow (unshare --mount and mount --bind need root or CAP_SYS_ADMIN): " + probe.stderr)
    shutil.copy2(system_copy, os.path.join(folder, LEXER))
    env = dict(desktop.env, LD_LIBRARY_PATH=".")
    process = subprocess.Popen(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c",
         'mount --bind /dev/null "$0" && exec "$1"', system_copy, os.path.abspath(args.program)],
        env=env, cwd=folder)
    desktop.processes.append(process)
    desktop.wait_for_window(args.caption)
    # unshare and the shell exec the program in their own process.
    assert os.readlink("/proc/%d/exe" % process.pid) == os.path.realpath(args.program)
    assert not mapped(process.pid, "qscintilla"), mapped(process.pid, "qscintilla")
    desktop.screenshot(os.path.join(args.artifacts, os.path.basename(args.program) + "-without-lexer.png"))
    click_exit(desktop, args.caption)
    assert process.wait(timeout=30) == 0


def check_icon(desktop, args, folder):
    process = desktop.start(args.program)
    window_id = desktop.wait_for_window(args.caption)
    def icon_property():
        return desktop.run("xprop", "-id", window_id, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    wait_until(lambda: "_NET_WM_ICON(CARDINAL) =" in icon_property(), what="the window's icon")
    values = [int(v) for v in icon_property().split("=", 1)[1].replace(",", " ").split()]
    images = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        images[width] = values[2:2 + width * height]
        values = values[2 + width * height:]
    assert 32 in images, "icon sizes %r" % sorted(images)
    # The 32 x 32 image as the program carries it, decoded by ImageMagick.
    icon = os.path.join(folder, "icon.png")
    with open(icon, "wb") as f:
        f.write(subprocess.check_output([args.bpres, "get", args.program, "3", "ICON"]))
    rgba = subprocess.check_output(["convert", icon, "-depth", "8", "rgba:-"])
    expected = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]
                for i in range(0, len(rgba), 4)]
    differing = sum(1 for a, b in zip(images[32], expected)
                    if any(abs(((a >> s) & 255) - ((b >> s) & 255)) > 2 for s in (0, 8, 16, 24)))
    assert len(images[32]) == len(expected) and differing == 0, "%d pixels differ" % differing
    click_exit(desktop, args.caption)
    assert process.wait(timeout=30) == 0


def check_leak(desktop, args, mode, folder):
    if mode == "no-leak":
        fault = None
        process = desktop.start(args.program)
    else:
        fault = ExitFault(desktop, args.exit_fault, "leak")
        process = desktop.start(args.program, **fault.env)
    desktop.wait_for_window(args.caption)
    if fault:
        fault.wait_armed()
    gdb = attach_debugger(desktop, process.pid, mode != "leak-detached")
    click_exit(desktop, args.caption)
    if mode == "leak":
        box, texts = box_texts("Memory Leak Detected")
        text = "\n".join(texts)
        assert "TLabel: 1 object" in text, text
        assert "Total: " in text, text
        desktop.screenshot(os.path.join(args.artifacts, os.path.basename(args.program) + "-leak.png"))
        press_ok(desktop, box)
    status = process.wait(timeout=60)
    output = gdb.communicate(timeout=60)[0]
    assert status == 0, "exit status %d; gdb said:\n%s" % (status, output)
    if fault:
        record = fault.record()
        assert record == {"mode": "leak", "outcome": "returned", "class": "TLabel"}, record
    if mode != "leak":
        # Silent: no window of the leak report appeared before the end.
        found = subprocess.run(["xdotool", "search", "--name", "Memory Leak Detected"], env=desktop.env,
                               capture_output=True, text=True).stdout
        assert not found.strip(), "a leak box appeared"


REPORTER_BUTTONS = ["send bug report", "show bug report", "continue application", "restart application",
                    "close application"]


def check_fault(desktop, args, mode, folder):
    program = os.path.join(folder, os.path.basename(args.program))
    shutil.copy2(args.program, program)
    if mode == "reported-fault":
        # The crash reporter's helper is installed beside the program.
        shutil.copy2(os.path.join(os.path.dirname(args.program), "bpcrash"), folder)
    if mode in ("fault", "reported-fault"):
        # EConvertError from StrToInt, raised where Exit's handler runs.
        fault = ExitFault(desktop, args.exit_fault, "convert")
        expected = "'x' is not a valid integer value"
    else:
        # The enumeration lookup asked for a string type's value.
        fault = ExitFault(desktop, args.exit_fault, "assertion")
        expected = "Assertion failure (TypInfo.cpp, line "
    process = subprocess.Popen([program], env=dict(desktop.env, **fault.env), preexec_fn=end_with_parent)
    desktop.processes.append(process)
    desktop.wait_for_window(args.caption)
    accessible_tree(args.caption)
    fault.wait_armed()
    before = sorted(os.listdir(folder))
    click_exit(desktop, args.caption)
    title = os.path.basename(args.program)
    if mode == "reported-fault":
        check_reported_fault(desktop, args, process, folder, title, expected)
        assert fault.record()["outcome"] == "threw", fault.record()
        return
    if mode == "no-assertion":
        # Without the check the lookup goes on and returns to the handler:
        # nothing was raised, so no box can come.
        fault.wait(("returned",), "the enumeration lookup to return")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=desktop.env,
                               capture_output=True, text=True).stdout
        assert not found.strip(), "a message box appeared"
    else:
        box, texts = box_texts(title)
        assert fault.record()["outcome"] == "threw", fault.record()
        assert any(t.startswith(expected) for t in texts), "box texts %r, expected %r" % (texts, expected)
        if mode == "assertion":
            assert any(t.endswith(")") and "line " in t for t in texts), texts
        desktop.screenshot(os.path.join(args.artifacts, title + "-" + mode + ".png"))
        press_ok(desktop, box)
    # The program goes on; Exit now closes it.
    desktop.wait_for_window(args.caption)
    click_exit(desktop, args.caption)
    assert process.wait(timeout=30) == 0
    assert sorted(os.listdir(folder)) == before, "files written: %r" % sorted(set(os.listdir(folder)) - set(before))


def helper_window(title, program_pid, timeout=30):
    """The top-level window with this title shown by the crash reporter's
    helper: the program itself, held by the helper, answers no questions."""
    import pyatspi
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() == program_pid:
                continue
            for window in app:
                if window is not None and window.name == title:
                    return window
        time.sleep(0.1)
    raise AssertionError("no window titled %r from the crash reporter" % title)


def check_reported_fault(desktop, args, process, folder, title, expected):
    """The crash reporter's box in place of the plain one, and its report."""
    box = helper_window(title, process.pid)
    labels = [a.name for a in walk(box) if a.getRoleName() == "label"]
    buttons = [a for a in walk(box) if a.getRoleName() == "push button"]
    message = [t for t in labels if t.startswith("An error occurred in the application.\n")]
    assert message and message[0].split("\n")[1] == "EConvertError: " + expected, labels
    assert [b.name for b in buttons] == REPORTER_BUTTONS, [b.name for b in buttons]
    desktop.screenshot(os.path.join(args.artifacts, title + "-reported-fault.png"))
    with open(os.path.join(folder, "bugreport.txt"), encoding="utf-8") as f:
        report = f.read()
    assert report.count("=== bug report ===\n") == 1, report
    assert "EConvertError" in report and expected in report, report
    close = [b for b in buttons if b.name == "close application"][0]
    x, y, w, h = extents(close)
    desktop.click(x + w // 2, y + h // 2)
    assert process.wait(timeout=30) != 0, "closing from the box ends the program with a non-zero status"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--program", nargs="+", required=True)
    parser.add_argument("--caption")
    parser.add_argument("--bpres")
    parser.add_argument("--exit-fault", help="the library exitfault.cpp builds")
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    if args.mode != "layout":
        args.program = args.program[0]
    with Desktop() as desktop, tempfile.TemporaryDirectory() as folder:
        desktop.scripts = []
        try:
            run(desktop, args, folder)
        finally:
            for path in desktop.scripts:
                os.unlink(path)
    print("programs test passed:", args.mode)


def run(desktop, args, folder):
    if args.mode == "layout":
        check_layout(desktop, args)
    elif args.mode.startswith("allocator-"):
        check_allocator(desktop, args, args.mode == "allocator-yes")
    elif args.mode.startswith("lexer-"):
        check_lexer(desktop, args, args.mode == "lexer-yes", folder)
    elif args.mode == "icon":
        check_icon(desktop, args, folder)
    elif args.mode in ("leak", "leak-detached", "no-leak"):
        check_leak(desktop, args, args.mode, folder)
    elif args.mode in ("fault", "reported-fault", "assertion", "no-assertion"):
        check_fault(desktop, args, args.mode, folder)
    else:
        raise SystemExit("unknown mode " + args.mode)


if __name__ == "__main__":
    main()
