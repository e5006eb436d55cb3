"""End to end, the crash reporter on crashtest (a window with a button per
fault) in a real X server: the fault is a real click, the box is read through
the accessibility tree and driven with real clicks, the report is read from
the bug report file beside the program.

  crash_test.py --program PATH --helper PATH --source PATH --artifacts DIR --mode MODE
                [--caption TEXT]

Modes "kill" and "trace" work on any program carrying the reporter whose
window has an "Exit" button (--caption names the window); the others on
crashtest.
"""

import argparse
import faulthandler
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, extents, wait_until, walk  # noqa: E402

START_LINE = "=== bug report ==="
LIMIT = 100000
MESSAGE = "An error occurred in the application."
BUTTONS = ["send bug report", "show bug report", "continue application", "restart application",
           "close application"]
NO_CONTINUE = [b for b in BUTTONS if b != "continue application"]


class Run:
    """One crashtest in a folder of its own, with its helper beside it."""

    def __init__(self, desktop, args, folder, *program_args, env=None):
        self.desktop = desktop
        self.args = args
        self.folder = folder
        self.name = os.path.basename(args.program)
        self.program = os.path.join(folder, self.name)
        if not os.path.exists(self.program):
            shutil.copy2(args.program, self.program)
            shutil.copy2(args.helper, os.path.join(folder, "bpcrash"))
        extra = dict(env or {})
        command = [self.program, *program_args]
        full_env = dict(desktop.env)
        full_env.update(extra)
        self.process = subprocess.Popen(command, env=full_env, cwd=folder)
        desktop.processes.append(self.process)

    @property
    def report_file(self):
        return os.path.join(self.folder, "bugreport.txt")

    def reports(self):
        if not os.path.exists(self.report_file):
            return []
        with open(self.report_file, encoding="utf-8") as f:
            text = f.read()
        return split_reports(text)


def split_reports(text):
    starts = [m.start() for m in re.finditer("^" + re.escape(START_LINE) + "\n", text, re.M)]
    return [text[a:b] for a, b in zip(starts, starts[1:] + [len(text)])]


# --- Accessibility ---------------------------------------------------------------------------

def window(title, skip_pids=(), timeout=30):
    """The accessible top-level window with this title, in an application
    that is not one of skip_pids (a program stopped by the helper answers no
    questions)."""
    import pyatspi
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() in skip_pids:
                continue
            for win in app:
                if win is not None and win.name == title and showing(win):
                    return win
        time.sleep(0.1)
    raise AssertionError("no accessible window titled %r" % title)


def showing(accessible):
    import pyatspi
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def controls(win, role):
    return [a for a in walk(win) if a.getRoleName() == role and showing(a)]


def find(win, role, name=None):
    found = [a for a in controls(win, role) if name is None or a.name == name]
    assert len(found) == 1, "expected one %s %r, found %r" % (role, name, [a.name for a in controls(win, role)])
    return found[0]


def click(desktop, accessible):
    x, y, w, h = extents(accessible)
    desktop.click(x + w // 2, y + h // 2)


def type_into(desktop, accessible, text):
    click(desktop, accessible)
    desktop.run("xdotool", "type", "--delay", "5", text)


def focused(accessible):
    import pyatspi
    return accessible.getState().contains(pyatspi.STATE_FOCUSED)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, -1)


# --- The crash box ---------------------------------------------------------------------------

def fault(run, button):
    click(run.desktop, find(window("Crash test"), "push button", button))


def crash_box(run, buttons, timeout=30):
    """The exception box: title, message and buttons as the settings say."""
    box = window("crashtest", skip_pids=(run.process.pid,), timeout=timeout)
    shown = [b.name for b in controls(box, "push button")]
    assert shown == buttons, "buttons %r, expected %r" % (shown, buttons)
    first = find(box, "push button", buttons[0])
    wait_until(lambda: focused(first), timeout=5, what="the focus on the first button")
    message = find(box, "label").name
    assert message.startswith(MESSAGE + "\n"), "message %r" % message
    return box, message


def choose(run, box, button):
    click(run.desktop, find(box, "push button", button))


def wait_for_exit(run, timeout=30):
    return run.process.wait(timeout=timeout)


def screenshot(run, name):
    run.desktop.screenshot(os.path.join(run.args.artifacts, "crash-" + name + ".png"))


# --- The report -------------------------------------------------------------------------------

def source_line(args, marker):
    with open(args.source, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if marker in line:
                return number
    raise AssertionError("no line with %r in %s" % (marker, args.source))


def section(report, title):
    """The lines of a section, from its title line to the next blank line."""
    lines = report.split("\n")
    for i, line in enumerate(lines):
        if line.startswith(title):
            body = []
            for following in lines[i + 1:]:
                if not following:
                    break
                body.append(following)
            return body
    raise AssertionError("no section %r in the report:\n%s" % (title, report))


def field(report, name):
    match = re.search("^" + re.escape(name) + r" *: (.*)$", report, re.M)
    assert match, "no field %r in the report" % name
    return match.group(1)


def check_common_sections(report, run):
    assert report.startswith(START_LINE + "\n")
    assert field(report, "program") == run.program
    assert field(report, "process id") == str(run.process.pid)
    assert field(report, "version") == "test"
    assert re.fullmatch(r"\d+\.\d{3} s", field(report, "uptime"))
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}", field(report, "date/time"))
    threads = [line for line in report.split("\n") if line.startswith("thread ")]
    assert threads, "the other threads are listed"
    registers = " ".join(section(report, "cpu registers:"))
    for name in ("RAX", "RSP", "RIP", "EFL"):
        assert re.search(name + r" +0x[0-9a-f]{16}", registers), name
    dump = section(report, "stack dump")
    assert len(dump) >= 8 and all(re.match(r"  0x[0-9a-f]{16}  ([0-9a-f]{2} ){16}", line) for line in dump)
    modules = section(report, "modules:")
    assert any(line.endswith(" " + run.program) and re.search(r" [0-9a-f]{40} ", line) for line in modules), \
        "the program, with its build id, among the modules"
    assert any("libc.so" in line for line in modules)
    processes = section(report, "processes:")
    assert any(re.match(r"  %d +\S+ +crashtest$" % run.process.pid, line) for line in processes), processes
    hardware = "\n".join(section(report, "hardware:"))
    features = re.search(r"cpu features *: (.*)", hardware).group(1).split()
    assert "SSE2" in features, hardware
    assert re.search(r"screen .* 1280 x 800 at 0,0", hardware), hardware
    assert re.search(r"memory *: [\d.]+ MiB total", hardware), hardware


def frame_at(frames, function, file_line):
    """The first frame naming the function and the source file and line."""
    for line in frames:
        if function in line and file_line in line:
            return line
    raise AssertionError("no frame of %s at %s in:\n%s" % (function, file_line, "\n".join(frames)))


def disassembly(report):
    lines = section(report, "disassembly")
    target = [line for line in lines if line.startswith("> ")]
    assert len(target) == 1, lines
    before = lines.index(target[0])
    assert before <= 5 and len(lines) - before - 1 <= 5, "at most 5 instructions either side"
    return lines, target[0]


# --- Modes -----------------------------------------------------------------------------------

def mode_exception(desktop, args, folder):
    """An exception in a click handler: the box, the report with the throw
    site, the report view with copy, going on; the same exception again gets
    no second report; EDBEditError gets the class library's plain box."""
    run = Run(desktop, args, folder)
    fault(run, "exception")
    box, message = crash_box(run, BUTTONS)
    assert message.split("\n")[1] == "EConvertError: 'twelve' is not a valid integer value", message
    assert "The bug report was saved to %s." % run.report_file in message, message
    screenshot(run, "exception-box")
    [report] = run.reports()
    check_common_sections(report, run)
    assert field(report, "exception class") == "EConvertError"
    thrown = section(report, "thrown at:")
    assert "StrToInt" in thrown[0] and "SysUtils.cpp:" in thrown[0], thrown[0]
    frame = frame_at(thrown, "TCrashTestForm::ThrowClick", "CrashTest.cpp:%d" % source_line(args, "StrToInt(\"twelve\")"))
    assert re.match(r"  #\d+ +0x[0-9a-f]{16} \+0x[0-9a-f]+ +crashtest  ", frame), "relative address: " + frame
    assert re.search(r"CrashTest.cpp:\d+ \(\+0\)$", frame), "relative line: " + frame
    lines, target = disassembly(report)
    assert "call" in target, "the throw's call: " + target

    # The report as the view shows it, and copied.
    choose(run, box, "show bug report")
    view = window("crashtest - bug report", skip_pids=(run.process.pid,))
    memo = find(view, "text")
    assert text_of(memo) == report
    import pyatspi
    assert not memo.getState().contains(pyatspi.STATE_EDITABLE), "the view is read-only"
    screenshot(run, "report-view")
    click(desktop, find(view, "push button", "copy"))
    wait_until(lambda: desktop.run("xclip", "-o", "-selection", "clipboard") == report, what="the report on the clipboard")
    click(desktop, find(view, "push button", "OK"))
    box, _ = crash_box(run, BUTTONS)
    choose(run, box, "continue application")

    # The program goes on; the same exception again is no new report.
    fault(run, "exception")
    box, message = crash_box(run, BUTTONS)
    assert "reported before" in message and "saved to" not in message, message
    assert len(run.reports()) == 1
    choose(run, box, "continue application")

    # EDBEditError: the plain box of the class library, nothing written.
    fault(run, "EDBEditError")
    plain = window("crashtest")
    assert find(plain, "label", "Invalid input value")
    assert [b.name for b in controls(plain, "push button")] == ["OK"]
    click(desktop, find(plain, "push button", "OK"))
    assert len(run.reports()) == 1
    click(desktop, find(window("Crash test"), "push button", "Exit"))
    assert wait_for_exit(run) == 0


def close_after_signal(args, desktop, folder, button, summary, checks):
    run = Run(desktop, args, folder)
    fault(run, button)
    box, message = crash_box(run, NO_CONTINUE)
    assert re.search(summary, message.split("\n")[1]), message
    assert "The application cannot continue after a fatal signal." in message, message
    screenshot(run, button.replace(" ", "-"))
    [report] = run.reports()
    check_common_sections(report, run)
    assert field(report, "go on") == "not possible"
    checks(report)
    choose(run, box, "close application")
    assert wait_for_exit(run) == 1, "closing ends the program with status 1"


def failing_frames(report):
    return section(report, "failing thread")


def mode_segv(desktop, args, folder):
    def checks(report):
        assert field(report, "signal").startswith("SIGSEGV (segmentation fault), address not mapped")
        assert field(report, "fault address") == "0x0000000000000000 (writing)"
        frames = failing_frames(report)
        frame_at(frames[:1], "WriteThroughNull", "CrashTest.cpp:%d" % source_line(args, "*nowhere = 1;"))
        frame_at(frames, "TCrashTestForm::NullClick", "CrashTest.cpp:")
        _, target = disassembly(report)
        assert "mov dword ptr [rax], 1" in target, target
    close_after_signal(args, desktop, folder, "null dereference",
                       r"^SIGSEGV \(segmentation fault\) writing address 0x0{16}$", checks)


def mode_abort(desktop, args, folder):
    def checks(report):
        assert field(report, "signal").startswith("SIGABRT (aborted)")
        frame_at(failing_frames(report), "TCrashTestForm::AbortClick",
                 "CrashTest.cpp:%d" % source_line(args, "std::abort();"))
    close_after_signal(args, desktop, folder, "abort", r"^SIGABRT \(aborted\)", checks)


def recursion_checks(args, main_thread):
    def checks(report):
        assert "stack overflow" in field(report, "fault address")
        frames = failing_frames(report)
        recursing = "CrashTest.cpp:%d" % source_line(args, "return Recurse(depth + 1)")
        assert sum(1 for line in frames if "Recurse(int)" in line) > 50, "the recursion, deep"
        frame_at(frames[1:], "Recurse(int)", recursing)
        assert frames[-1] == "  ... the stack goes on"
        tid = int(re.match(r"failing thread (\d+)", [l for l in report.split("\n") if l.startswith("failing thread")][0]).group(1))
        pid = int(field(report, "process id"))
        assert (tid == pid) == main_thread, "failing thread %d in process %d" % (tid, pid)
    return checks


def mode_overflow(desktop, args, folder):
    close_after_signal(args, desktop, folder, "stack overflow", r"stack overflow$", recursion_checks(args, True))


def mode_thread_overflow(desktop, args, folder):
    close_after_signal(args, desktop, folder, "stack overflow in a thread", r"stack overflow$",
                       recursion_checks(args, False))


def mode_terminate(desktop, args, folder):
    run = Run(desktop, args, folder)
    fault(run, "std::terminate")
    box, message = crash_box(run, NO_CONTINUE)
    assert message.split("\n")[1] == "std::terminate: EConvertError: escaped a noexcept function", message
    assert "cannot continue after std::terminate" in message
    [report] = run.reports()
    assert field(report, "failure") == "std::terminate"
    frame_at(section(report, "thrown at:"), "ThrowInsideNoexcept",
             "CrashTest.cpp:%d" % source_line(args, 'throw EConvertError("escaped'))
    choose(run, box, "close application")
    assert wait_for_exit(run) == 1


def mode_init(desktop, args, folder):
    """A failure in a unit's initialisation: no going on, the box says why;
    restart starts the program again, in the same working folder."""
    run = Run(desktop, args, folder, "init")
    box, message = crash_box(run, NO_CONTINUE)
    assert message.split("\n")[1] == "Exception: the test unit could not start", message
    assert "cannot continue: the error occurred while it was starting" in message, message
    [report] = run.reports()
    assert field(report, "failure") == "an exception escaped a unit's initialisation"
    frame_at(section(report, "thrown at:"), "FailToStart", "CrashTest.cpp:%d" % source_line(args, "void FailToStart()"))
    choose(run, box, "restart application")
    assert wait_for_exit(run) == 1, "the failed program ends with status 1"
    restarted = window("Crash test", skip_pids=(run.process.pid,))
    pid = restarted.get_application().get_process_id()
    assert pid != run.process.pid
    assert os.readlink("/proc/%d/exe" % pid) == run.program
    assert os.readlink("/proc/%d/cwd" % pid) == folder
    # The restarted program carries the reporter too; closing from its box
    # ends it (its status is for its parent, the helper that started it).
    os.kill(pid, signal.SIGSEGV)
    box = window(run.name, skip_pids=(run.process.pid, pid))
    assert [b.name for b in controls(box, "push button")] == NO_CONTINUE
    choose(run, box, "close application")
    wait_until(lambda: not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split()[2] == "Z",
               timeout=20, what="the restarted program to end")
    assert len(run.reports()) == 2, "one report per fault"


def filler_report(index, size):
    head = START_LINE + "\nold report %d\n" % index
    line = "x" * 99 + "\n"
    return head + line * ((size - len(head)) // 100) + "\n" * ((size - len(head)) % 100)


def mode_limit(desktop, args, folder):
    """Old reports are dropped whole to keep the file within its limit."""
    old = [filler_report(i, 12000) for i in range(8)]
    with open(os.path.join(folder, "bugreport.txt"), "w") as f:
        f.write("".join(old))
    run = Run(desktop, args, folder)
    fault(run, "null dereference")
    box, _ = crash_box(run, NO_CONTINUE)
    with open(run.report_file, encoding="utf-8") as f:
        text = f.read()
    assert len(text.encode()) <= LIMIT, len(text.encode())
    pieces = split_reports(text)
    kept = pieces[:-1]
    assert kept == old[len(old) - len(kept):], "the newest old reports, whole"
    assert len(text.encode()) + len(old[-len(kept) - 1]) > LIMIT, "no more dropped than needed"
    assert field(pieces[-1], "failure") == "fatal signal"
    choose(run, box, "close application")
    assert wait_for_exit(run) == 1


def mode_symlink(desktop, args, folder):
    """A symbolic link named bugreport.txt is replaced, not followed."""
    victim = os.path.join(folder, "victim.txt")
    with open(victim, "w") as f:
        f.write("not a bug report\n")
    os.symlink(victim, os.path.join(folder, "bugreport.txt"))
    run = Run(desktop, args, folder)
    fault(run, "abort")
    box, _ = crash_box(run, NO_CONTINUE)
    with open(victim) as f:
        assert f.read() == "not a bug report\n"
    assert stat.S_ISREG(os.lstat(run.report_file).st_mode)
    assert len(run.reports()) == 1
    assert stat.S_IMODE(os.stat(run.report_file).st_mode) == 0o600
    choose(run, box, "close application")
    assert wait_for_exit(run) == 1


FAKE_MAIL_CLIENT = """#!/bin/sh
# Records what it was asked to send, as the desktop's mail client would get it.
out="$FAKE_MAIL_OUT"
mkdir -p "$out"
n=0
for arg in "$@"; do
  printf '%%s' "$arg" > "$out/arg$n"
  n=$((n+1))
  case "$prev" in --attach) cp "$arg" "$out/" ;; esac
  prev="$arg"
done
exit %d
"""


def png_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "a PNG file"
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def mode_send(desktop, args, folder):
    """The send assistant, the mail handed to xdg-email, the contact
    remembered; a mail client that fails gives the failure box."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir)
    fake = os.path.join(bin_dir, "xdg-email")
    mail_out = os.path.join(folder, "mail")
    config = os.path.join(folder, "config")
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    env = {"PATH": bin_dir + ":" + os.environ["PATH"], "FAKE_MAIL_OUT": mail_out, "XDG_CONFIG_HOME": config,
           "XDG_RUNTIME_DIR": runtime}
    with open(fake, "w") as f:
        f.write(FAKE_MAIL_CLIENT % 0)
    os.chmod(fake, 0o755)
    run = Run(desktop, args, folder, env=env)
    fault(run, "exception")
    box, _ = crash_box(run, BUTTONS)
    [report] = run.reports()
    choose(run, box, "send bug report")

    contact = window("Send Assistant", skip_pids=(run.process.pid,))
    labels = [a.name for a in controls(contact, "label")]
    assert labels == ["your name:", "your email:"], labels
    name_edit, email_edit = controls(contact, "text")
    type_into(desktop, name_edit, "Ada Tester")
    type_into(desktop, email_edit, "ada@example.org")
    click(desktop, find(contact, "check box", "remember me"))
    screenshot(run, "send-contact")
    click(desktop, find(contact, "push button", "next"))
    details = window("Send Assistant", skip_pids=(run.process.pid,))
    assert find(details, "label").name == "in which situation did the error occur?"
    type_into(desktop, find(details, "text"), "clicking exception")
    click(desktop, find(details, "push button", "next"))
    shot = window("Send Assistant", skip_pids=(run.process.pid,))
    attach = find(shot, "check box", "attach a screenshot to the bug report")
    import pyatspi
    assert attach.getState().contains(pyatspi.STATE_CHECKED)
    click(desktop, find(shot, "push button", "send"))

    box, _ = crash_box(run, BUTTONS)
    arguments = []
    for i in range(64):
        path = os.path.join(mail_out, "arg%d" % i)
        if not os.path.exists(path):
            break
        with open(path, encoding="utf-8") as f:
            arguments.append(f.read())
    assert arguments[:4] == ["--utf8", "--subject", "bug report", "--body"], arguments
    body = arguments[4]
    assert body.startswith("please find the bug report attached"), body
    for answer in ("Ada Tester", "ada@example.org", "in which situation did the error occur?\nclicking exception"):
        assert answer in body, body
    attached = [arguments[i + 1] for i, a in enumerate(arguments) if a == "--attach"]
    assert [os.path.basename(a) for a in attached] == ["bugreport.txt", "screenshot.png"], arguments
    assert len(arguments) == 5 + 2 * len(attached), "no address: the mail client asks for one"
    with open(os.path.join(mail_out, "bugreport.txt"), encoding="utf-8") as f:
        assert f.read() == report
    width, height, depth, colour = png_header(os.path.join(mail_out, "screenshot.png"))
    assert (width, height, depth, colour) == (1280, 800, 8, 3), "the whole screen, 8 bits a pixel with a palette"
    with open(os.path.join(config, "benchpad", "bugreport-contact.ini"), encoding="utf-8") as f:
        assert f.read() == "[Contact]\nName=Ada Tester\nEmail=ada@example.org\n"

    # Sending again: the contact comes back; the mail client fails now.
    with open(fake, "w") as f:
        f.write(FAKE_MAIL_CLIENT % 3)
    choose(run, box, "send bug report")
    contact = window("Send Assistant", skip_pids=(run.process.pid,))
    assert [text_of(e) for e in controls(contact, "text")] == ["Ada Tester", "ada@example.org"]
    click(desktop, find(contact, "push button", "next"))
    click(desktop, find(window("Send Assistant", skip_pids=(run.process.pid,)), "push button", "next"))
    click(desktop, find(window("Send Assistant", skip_pids=(run.process.pid,)), "push button", "send"))
    failed = window("crashtest", skip_pids=(run.process.pid,))
    find(failed, "label", "Sorry, sending the bug report didn't work.")
    assert [b.name for b in controls(failed, "push button")] == ["OK", "Details"]
    click(desktop, find(failed, "push button", "Details"))
    wait_until(lambda: any("status 3" in text_of(t) for t in controls(failed, "text")), what="the details")
    screenshot(run, "send-failed")
    click(desktop, find(failed, "push button", "OK"))
    box, _ = crash_box(run, BUTTONS)
    choose(run, box, "continue application")
    click(desktop, find(window("Crash test"), "push button", "Exit"))
    assert wait_for_exit(run) == 0


def mode_trace(desktop, args, folder):
    """madTraceProcess called from a debugger: a report of all threads, no
    box, and the program goes on."""
    run = Run(desktop, args, folder)
    window(args.caption)
    subprocess.run(["gdb", "-batch", "-nx", "-p", str(run.process.pid), "-ex", "call (void)madTraceProcess()"],
                   check=True, capture_output=True, timeout=60)
    wait_until(lambda: len(run.reports()) == 1, timeout=30, what="the report of all threads")
    [report] = run.reports()
    assert field(report, "failure").startswith("report of all threads")
    main = section(report, "thread %d " % run.process.pid)
    assert any("RunProgram" in line for line in main), main
    assert "cpu registers:" not in report
    check_names = [w for w in desktop.run("xdotool", "search", "--onlyvisible", "--name", ".").split()]
    titles = [desktop.run("xdotool", "getwindowname", w).strip() for w in check_names]
    assert titles == [args.caption], "no box: %r" % titles
    click(desktop, find(window(args.caption), "push button", "Exit"))
    assert wait_for_exit(run) == 0


def mode_kill(desktop, args, folder):
    """A fatal signal sent from outside: the box and a report; restart
    brings up a new window; the same again there, and close ends it."""
    run = Run(desktop, args, folder)
    window(args.caption)
    os.kill(run.process.pid, signal.SIGSEGV)
    box = window(run.name, skip_pids=(run.process.pid,))
    shown = [b.name for b in controls(box, "push button")]
    assert shown == NO_CONTINUE, shown
    message = find(box, "label").name
    assert message.split("\n")[:2] == [MESSAGE, "SIGSEGV (segmentation fault), sent by process %d" % os.getpid()], \
        message
    [report] = run.reports()
    assert field(report, "signal") == "SIGSEGV (segmentation fault), sent by process %d" % os.getpid()
    assert any("RunProgram" in line for line in section(report, "failing thread"))
    screenshot(run, run.name + "-kill")
    choose(run, box, "restart application")
    assert wait_for_exit(run) == 1
    restarted = window(args.caption, skip_pids=(run.process.pid,))
    pid = restarted.get_application().get_process_id()
    assert pid != run.process.pid and os.readlink("/proc/%d/exe" % pid) == run.program
    with open("/proc/%d/status" % pid) as status:
        blocked = [line.split()[1] for line in status if line.startswith("SigBlk:")][0]
    assert int(blocked, 16) == 0, "the restarted program starts with no signal blocked: " + blocked
    # The restarted program carries the reporter too; closing from its box
    # ends it (its status is for its parent, the helper that started it).
    os.kill(pid, signal.SIGSEGV)
    box = window(run.name, skip_pids=(run.process.pid, pid))
    assert [b.name for b in controls(box, "push button")] == NO_CONTINUE
    choose(run, box, "close application")
    wait_until(lambda: not os.path.exists("/proc/%d" % pid) or open("/proc/%d/stat" % pid).read().split()[2] == "Z",
               timeout=20, what="the restarted program to end")
    assert len(run.reports()) == 2, "one report per fault"


def mode_damaged(desktop, args, folder):
    """A program file changed after it was built says so and ends."""
    program = os.path.join(folder, "crashtest")
    shutil.copy2(args.program, program)
    shutil.copy2(args.helper, os.path.join(folder, "bpcrash"))
    with open(program, "r+b") as f:
        data = f.read()
        at = data.index(b"the test unit could not start")
        f.seek(at)
        f.write(b"T")
    run = Run(desktop, args, folder)
    box = window("crashtest", skip_pids=(run.process.pid,))
    message = find(box, "label").name
    assert message.startswith("The program file is damaged"), message
    screenshot(run, "damaged")
    click(desktop, find(box, "push button", "OK"))
    assert wait_for_exit(run) == 1
    assert not os.path.exists(run.report_file)


MODES = {
    "exception": mode_exception, "segv": mode_segv, "abort": mode_abort, "overflow": mode_overflow,
    "thread-overflow": mode_thread_overflow, "terminate": mode_terminate, "init": mode_init, "limit": mode_limit,
    "symlink": mode_symlink, "send": mode_send, "trace": mode_trace, "damaged": mode_damaged, "kill": mode_kill,
}


def end_programs_in(folder):
    """Ends what was started from the test's folder (programs, helpers,
    restarted programs): a program held by its helper is reaped only once
    the helper has gone."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
        except OSError:
            continue
        if exe.startswith(folder + "/"):
            try:
                os.kill(int(entry), signal.SIGKILL)
            except ProcessLookupError:
                pass


def main():
    # `kill -USR1` shows where a hanging test is.
    faulthandler.register(signal.SIGUSR1)
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--mode", choices=sorted(MODES), required=True)
    parser.add_argument("--caption", default="Crash test")
    args = parser.parse_args()
    with Desktop() as desktop, tempfile.TemporaryDirectory() as folder:
        folder = os.path.realpath(folder)
        try:
            MODES[args.mode](desktop, args, folder)
        finally:
            end_programs_in(folder)
    print("crash test passed:", args.mode)


if __name__ == "__main__":
    main()
