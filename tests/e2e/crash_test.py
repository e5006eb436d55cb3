"""End to end, the crash reporter on crashtest (a window with a button per
fault) in a real X server: the fault is a real click, the box is read through
the accessibility tree and driven with real clicks, the report is read from
the bug report file beside the program.

  crash_test.py --program PATH --helper PATH --source PATH --artifacts DIR --mode MODE
                [--caption TEXT] [--silent-helper PATH]

Modes "kill" and "trace" work on any program carrying the reporter whose
window has an "Exit" button (--caption names the window); the others on
crashtest. A mode that needs something of the machine (root to plant
another user's file, ptrace permission, a mount namespace) says what is
missing when it is.
"""

import argparse
import faulthandler
import os
import re
import resource
import shutil
import signal
import socket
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


def allow_core():
    """Run in the program before it starts: a core as large as the machine
    allows."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


class Run:
    """One crashtest in a folder of its own, with its helper beside it."""

    def __init__(self, desktop, args, folder, *program_args, env=None, cwd=None, prefix=(), core=False):
        self.desktop = desktop
        self.args = args
        self.folder = folder
        self.name = os.path.basename(args.program)
        self.program = os.path.join(folder, self.name)
        if not os.path.exists(self.program):
            shutil.copy2(args.program, self.program)
            shutil.copy2(args.helper, os.path.join(folder, "bpcrash"))
        extra = dict(env or {})
        command = [*prefix, self.program, *program_args]
        full_env = dict(desktop.env)
        full_env.update(extra)
        self.process = subprocess.Popen(command, env=full_env, cwd=cwd or folder,
                                        preexec_fn=allow_core if core else None)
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


def crash_box(run, buttons, timeout=30, skip=(), title="crashtest"):
    """The exception box: title, message and buttons as the settings say."""
    box = window(title, skip_pids=(run.process.pid, *skip), timeout=timeout)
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
    """The program's exit status, or minus the signal that ended it."""
    return os.waitstatus_to_exitcode(wait_for_end(run, timeout))


def wait_for_end(run, timeout=30):
    """The program's raw wait status, once it has ended."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pid, status = os.waitpid(run.process.pid, os.WNOHANG)
        if pid:
            run.process.returncode = os.waitstatus_to_exitcode(status)
            return status
        time.sleep(0.05)
    raise AssertionError("the program did not end within %d seconds" % timeout)


def core_expected():
    """Whether the machine lets a program dump core: a core size other than
    0 and a core pattern."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    with open("/proc/sys/kernel/core_pattern") as f:
        pattern = f.read().strip()
    return hard != 0 and pattern != ""


def ends_with_signal(run, number, core=False):
    """The program ends as its signal ends it: the signal's status, and its
    core for the system where the machine allows one."""
    status = wait_for_end(run)
    assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == number, \
        "ended with %r, not by signal %d" % (os.waitstatus_to_exitcode(status), number)
    if core and core_expected():
        assert os.WCOREDUMP(status), "no core was dumped"


def unwrapped(message):
    """A box's text with its lines joined: long notes are wrapped."""
    return " ".join(message.split())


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
    # Only registers that were captured: a signal's context holds them all;
    # an exception's, taken in the program, not the scratch ones or the flags.
    signalled = field(report, "failure") == "fatal signal"
    for name in ("RSP", "RIP", "RBX") + (("RAX", "R10", "R11", "EFL") if signalled else ()):
        assert re.search(r"\b" + name + r" +0x[0-9a-f]{16}", registers), name
    if not signalled:
        for name in ("RAX", "R10", "R11", "EFL"):
            assert not re.search(r"\b" + name + r" ", registers), name + " was not captured: " + registers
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


def close_after_signal(args, desktop, folder, button, summary, checks, number=signal.SIGSEGV, core=False):
    """The fault, its box and report; closing ends the program with the
    fault's signal."""
    run = Run(desktop, args, folder, core=core)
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
    ends_with_signal(run, number, core)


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
                       r"^SIGSEGV \(segmentation fault\) writing address 0x0{16}$", checks, core=True)


def mode_abort(desktop, args, folder):
    def checks(report):
        assert field(report, "signal") == "SIGABRT (aborted), sent by the process itself"
        frame_at(failing_frames(report), "TCrashTestForm::AbortClick",
                 "CrashTest.cpp:%d" % source_line(args, "std::abort();"))
    close_after_signal(args, desktop, folder, "abort", r"^SIGABRT \(aborted\), sent by the process itself$", checks,
                       signal.SIGABRT, core=True)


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
    ends_with_signal(run, signal.SIGABRT)


def programs_running(program):
    """The processes running this program file."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def mode_init(desktop, args, folder):
    """A failure in a unit's initialisation: no going on, the box says why;
    restart starts the program again once the failed one has ended, with
    its arguments and in its working folder: here it fails the same way."""
    working = os.path.join(folder, "working")
    os.mkdir(working)
    run = Run(desktop, args, folder, "init", cwd=working)
    box, message = crash_box(run, NO_CONTINUE)
    assert message.split("\n")[1] == "Exception: the test unit could not start", message
    assert "cannot continue: the error occurred while it was starting" in message, message
    [report] = run.reports()
    assert field(report, "failure") == "an exception escaped a unit's initialisation"
    frame_at(section(report, "thrown at:"), "FailToStart", "CrashTest.cpp:%d" % source_line(args, "void FailToStart()"))
    first_box = box.get_application().get_process_id()
    choose(run, box, "restart application")
    assert wait_for_exit(run) == 1, "the failed program ends with status 1"
    box, message = crash_box(run, NO_CONTINUE, skip=(first_box,))
    assert message.split("\n")[1] == "Exception: the test unit could not start", message
    [pid] = programs_running(run.program)
    assert pid != run.process.pid
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        assert f.read().split(b"\0")[:-1] == [run.program.encode(), b"init"], "restarted with its arguments"
    assert os.readlink("/proc/%d/cwd" % pid) == working
    choose(run, box, "close application")
    wait_until(lambda: ended(pid), timeout=20, what="the restarted program to end")
    assert len(run.reports()) == 2, "one report per failure"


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
    ends_with_signal(run, signal.SIGSEGV)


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
    ends_with_signal(run, signal.SIGABRT)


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
    remembered; the screenshot shown before the user chooses to attach it;
    a mail client that fails gives the failure box, and the attachments it
    could not take are removed."""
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
    assert not attach.getState().contains(pyatspi.STATE_CHECKED), "the screenshot is attached only when asked for"
    x, y, w, h = extents(find(shot, "image", "screenshot preview"))
    assert w >= 300 and abs(h - w * 800 // 1280) <= 1, "the whole screen, shown in its shape: %dx%d" % (w, h)
    screenshot(run, "send-screenshot")
    click(desktop, attach)
    wait_until(lambda: attach.getState().contains(pyatspi.STATE_CHECKED), what="the box ticked")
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
    # The mail that went is the mail client's to read; the attachments of
    # the one that failed are gone.
    assert len([f for f in os.listdir(runtime) if f.startswith("bpcrash-")]) == 1, os.listdir(runtime)
    box, _ = crash_box(run, BUTTONS)
    choose(run, box, "continue application")
    click(desktop, find(window("Crash test"), "push button", "Exit"))
    assert wait_for_exit(run) == 0


def no_box(desktop, caption):
    titles = [desktop.run("xdotool", "getwindowname", w).strip()
              for w in desktop.run("xdotool", "search", "--onlyvisible", "--name", ".").split()]
    assert titles == [caption], "no box: %r" % titles


def threads_of(pid):
    return {int(t) for t in os.listdir("/proc/%d/task" % pid)}


def mode_trace(desktop, args, folder):
    """bpcrash trace PID, without a debugger: a report of all threads
    appended to the program's bug report file, no box, and the program goes
    on. Where this machine does not let bpcrash trace the program, bpcrash
    says what is missing, and so does the test."""
    run = Run(desktop, args, folder)
    window(args.caption)
    before = threads_of(run.process.pid)
    done = subprocess.run([os.path.join(folder, "bpcrash"), "trace", str(run.process.pid)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, "bpcrash trace made no report: " + done.stderr.strip()
    assert done.stdout == "bpcrash: the report of all threads of process %d was appended to %s\n" \
        % (run.process.pid, run.report_file), done.stdout
    [report] = run.reports()
    assert field(report, "failure").startswith("report of all threads")
    assert field(report, "version") == "1.0.0.0", "the program's own version, from its note"
    listed = {int(m.group(1)) for m in re.finditer(r"^thread (\d+) ", report, re.M)}
    lasting = before & threads_of(run.process.pid)
    assert lasting <= listed, "threads %r are not in the report" % sorted(lasting - listed)
    main = section(report, "thread %d " % run.process.pid)
    assert any("RunProgram" in line for line in main), main
    assert "cpu registers:" not in report
    no_box(desktop, args.caption)
    click(desktop, find(window(args.caption), "push button", "Exit"))
    assert wait_for_exit(run) == 0


def ended_children(pid):
    """The children of a process that have ended and wait to be reaped."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    state, parent = f.read().rsplit(")", 1)[1].split()[:2]
            except OSError:
                continue
            if int(parent) == pid and state == "Z":
                found.append(int(entry))
    return found


def mode_trace_export(desktop, args, folder):
    """madTraceProcess called in the program: a report of all threads, no
    box, and the program goes on; its helper, not waited for, is reaped
    once it has ended."""
    run = Run(desktop, args, folder)
    fault(run, "madTraceProcess")
    wait_until(lambda: len(run.reports()) == 1, timeout=30, what="the report of all threads")
    wait_until(lambda: not ended_children(run.process.pid), timeout=30, what="the helper reaped")
    [report] = run.reports()
    assert field(report, "failure").startswith("report of all threads")
    assert field(report, "version") == "test"
    main = section(report, "thread %d " % run.process.pid)
    assert any("RunProgram" in line for line in main), main
    assert "cpu registers:" not in report
    no_box(desktop, "Crash test")
    click(desktop, find(window("Crash test"), "push button", "Exit"))
    assert wait_for_exit(run) == 0


def mode_lock(desktop, args, folder):
    """Another process holds the program's folder locked: the box comes all
    the same, and says the report went to the state folder, and why."""
    state = os.path.join(folder, "state")
    holder = subprocess.Popen(
        [sys.executable, "-c", "import fcntl, os, sys\n"
         "fd = os.open(sys.argv[1], os.O_RDONLY)\nfcntl.flock(fd, fcntl.LOCK_EX)\nprint('locked', flush=True)\n"
         "sys.stdin.read()", folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "locked\n"
        run = Run(desktop, args, folder, env={"XDG_STATE_HOME": state})
        fault(run, "null dereference")
        box, message = crash_box(run, NO_CONTINUE)
        moved = os.path.join(state, "benchpad", "bugreport.txt")
        assert ("The program's folder cannot take the bug report (another process holds the folder locked), so it "
                "was saved to %s." % moved) in unwrapped(message), message
        assert not os.path.exists(run.report_file)
        with open(moved, encoding="utf-8") as f:
            [report] = split_reports(f.read())
        assert field(report, "failure") == "fatal signal"
        choose(run, box, "close application")
        ends_with_signal(run, signal.SIGSEGV)
    finally:
        holder.stdin.close()
        holder.wait(timeout=10)


def mode_last_page(desktop, args, folder):
    """A call through a pointer of all ones: the program counter on the last
    byte of the address space. The helper reads nothing there and still
    makes its report and its box."""
    run = Run(desktop, args, folder)
    fault(run, "jump to all ones")
    box, message = crash_box(run, NO_CONTINUE)
    assert re.fullmatch(r"SIGSEGV \(segmentation fault\) \w+ address 0xf{16}", message.split("\n")[1]), message
    [report] = run.reports()
    assert field(report, "fault address").startswith("0xffffffffffffffff")
    assert re.search(r"RIP +0xf{16}", " ".join(section(report, "cpu registers:")))
    assert "\ndisassembly" not in report, "no code to show"
    choose(run, box, "close application")
    ends_with_signal(run, signal.SIGSEGV)


def mode_debuginfod(desktop, args, folder):
    """DEBUGINFOD_URLS names a symbol server that never answers: the box
    comes all the same, and the server is never contacted."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    server.setblocking(False)
    try:
        run = Run(desktop, args, folder, env={"DEBUGINFOD_URLS": "http://127.0.0.1:%d" % server.getsockname()[1]})
        fault(run, "null dereference")
        box, _ = crash_box(run, NO_CONTINUE)
        [report] = run.reports()
        assert any("libQt6Core" in line for line in section(report, "modules:"))
        try:
            connection, _ = server.accept()
            connection.close()
            raise AssertionError("the helper connected to the symbol server")
        except BlockingIOError:
            pass
        choose(run, box, "close application")
        ends_with_signal(run, signal.SIGSEGV)
    finally:
        server.close()


ANOTHER_USER = 65534


def mode_planted(desktop, args, folder):
    """A bugreport.txt planted before the fault, set-user-id and writable by
    all: the user's own is rewritten readable by the user only; another
    user's is left alone, and the report goes to the state folder, the box
    saying why."""
    for case, owner in (("own", os.geteuid()), ("another-users", ANOTHER_USER)):
        place = os.path.join(folder, case)
        os.mkdir(place)
        state = os.path.join(place, "state")
        planted = os.path.join(place, "bugreport.txt")
        old = filler_report(0, 300)
        with open(planted, "w") as f:
            f.write(old)
        if owner != os.geteuid():
            try:
                os.chown(planted, owner, owner)
            except PermissionError:
                raise AssertionError("planting another user's bugreport.txt needs root (CAP_CHOWN)")
        # After the owner: a change of owner clears the set-user-id bit.
        os.chmod(planted, 0o4777)
        run = Run(desktop, args, place, env={"XDG_STATE_HOME": state})
        fault(run, "abort")
        box, message = crash_box(run, NO_CONTINUE)
        info = os.lstat(planted)
        if owner == os.geteuid():
            assert "The bug report was saved to %s." % planted in unwrapped(message), message
            assert stat.S_IMODE(info.st_mode) == 0o600 and info.st_uid == os.geteuid(), oct(info.st_mode)
            reports = run.reports()
            assert len(reports) == 2 and reports[0] == old
        else:
            moved = os.path.join(state, "benchpad", "bugreport.txt")
            assert ("The program's folder cannot take the bug report (bugreport.txt belongs to another user), so it "
                    "was saved to %s." % moved) in unwrapped(message), message
            assert (info.st_uid, stat.S_IMODE(info.st_mode)) == (owner, 0o4777)
            with open(planted) as f:
                assert f.read() == old, "another user's file is left alone"
            assert stat.S_IMODE(os.stat(moved).st_mode) == 0o600
        choose(run, box, "close application")
        ends_with_signal(run, signal.SIGABRT)


def display_nobody_serves():
    """A display number no X server of this machine serves, above those the
    test desktops take."""
    for number in range(49999, 40000, -1):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise AssertionError("every display number from 40000 to 49999 is taken")


def mode_no_display(desktop, args, folder):
    """A fault where there is no display, none set or one no server serves
    (its X server gone): the report is saved, the helper writes what its box
    would have said, the program says there was no box (not that there was
    no report) and ends with its signal."""
    for case, display in (("unset", None), ("gone", display_nobody_serves())):
        place = os.path.join(folder, case)
        os.mkdir(place)
        program = os.path.join(place, "crashtest")
        shutil.copy2(args.program, program)
        shutil.copy2(args.helper, os.path.join(place, "bpcrash"))
        env = dict(desktop.env)
        env.pop("WAYLAND_DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        else:
            env.pop("DISPLAY", None)
        done = subprocess.run([program, "segv-before-display"], env=env, cwd=place, capture_output=True, text=True,
                              timeout=120)
        assert done.returncode == -signal.SIGSEGV, (case, done.returncode, done.stderr)
        with open(os.path.join(place, "bugreport.txt"), encoding="utf-8") as f:
            [report] = split_reports(f.read())
        assert field(report, "signal").startswith("SIGSEGV (segmentation fault), address not mapped"), report
        said = unwrapped(done.stderr)
        assert ("bpcrash: crashtest %s SIGSEGV (segmentation fault) writing address 0x0000000000000000 The application "
                "cannot continue after a fatal signal. The bug report was saved to %s/bugreport.txt."
                % (MESSAGE, place)) in said, (case, done.stderr)
        # And the program knows the report was made.
        assert "The crash reporter made its report but showed no box." in said, (case, done.stderr)
        assert "No bug report could be made" not in said, (case, done.stderr)


def mode_helper_silent(desktop, args, folder):
    """A helper that never answers, and one that says the report is saved
    and then falls silent: the program waits its time, ends the helper,
    says why there is no box, and ends with its signal."""
    assert args.silent_helper, "this mode needs --silent-helper"
    cases = (("never-answers", "No bug report could be made: the crash reporter's helper did not finish it within"),
             ("silent-after-saving", "The crash reporter made its report, but its box did not answer in time."))
    started = []
    # Both at once: each program waits out its own helper.
    for case, said in cases:
        place = os.path.join(folder, case)
        os.mkdir(place)
        program = os.path.join(place, "crashtest")
        shutil.copy2(args.program, program)
        shutil.copy2(args.silent_helper, os.path.join(place, "bpcrash"))
        env = dict(desktop.env, STUB_HELPER=case)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        # Into a file: a helper left running would hold a pipe open.
        with open(os.path.join(place, "stderr"), "w") as errors:
            process = subprocess.Popen([program, "segv-before-display"], env=env, cwd=place, stderr=errors)
        desktop.processes.append(process)
        started.append((case, said, place, process))
    for case, said, place, process in started:
        process.wait(timeout=120)
        with open(os.path.join(place, "stderr"), encoding="utf-8") as f:
            stderr = f.read()
        assert process.returncode == -signal.SIGSEGV, (case, process.returncode, stderr)
        assert said in unwrapped(stderr), (case, stderr)
        assert not programs_running(os.path.join(place, "bpcrash")), case + ": the helper was left running"


def mode_proc_hidden(desktop, args, folder):
    """/proc hidden from the program (a mount namespace over an empty one):
    the program starts, unchecked rather than "damaged", runs the helper
    from beside itself and never a bpcrash in its working folder, and a
    fault still gets its box."""
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True, text=True)
    assert probe.returncode == 0, (
        "this test hides /proc from the program in a mount namespace of its own, which this machine does not allow "
        "(unshare --mount needs root or CAP_SYS_ADMIN): " + probe.stderr.strip())
    working = os.path.join(folder, "working")
    os.mkdir(working)
    marker = os.path.join(folder, "impostor-ran")
    impostor = os.path.join(working, "bpcrash")
    with open(impostor, "w") as f:
        f.write("#!/bin/sh\ntouch %s\n" % marker)
    os.chmod(impostor, 0o755)
    state = os.path.join(folder, "state")
    run = Run(desktop, args, folder, env={"XDG_STATE_HOME": state}, cwd=working,
              prefix=("unshare", "--mount", "--propagation", "private", "sh", "-c",
                      'mount -t tmpfs none /proc && exec "$0" "$@"'))
    window("Crash test")
    fault(run, "null dereference")
    # The kernel does not name the program's file here: the box names no
    # program, and the report goes to the state folder.
    box, message = crash_box(run, NO_CONTINUE, title="program")
    assert ("The program's folder cannot take the bug report (the program's folder is not known), so it was saved "
            "to %s." % os.path.join(state, "benchpad", "bugreport.txt")) in unwrapped(message), message
    choose(run, box, "close application")
    ends_with_signal(run, signal.SIGSEGV)
    assert not os.path.exists(marker), "a bpcrash in the working folder was run"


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
    first_box = box.get_application().get_process_id()
    choose(run, box, "restart application")
    ends_with_signal(run, signal.SIGSEGV)
    restarted = window(args.caption, skip_pids=(run.process.pid,))
    pid = restarted.get_application().get_process_id()
    assert pid != run.process.pid and os.readlink("/proc/%d/exe" % pid) == run.program
    with open("/proc/%d/status" % pid) as status:
        blocked = [line.split()[1] for line in status if line.startswith("SigBlk:")][0]
    assert int(blocked, 16) == 0, "the restarted program starts with no signal blocked: " + blocked
    # The restarted program carries the reporter too; closing from its box
    # ends it (its status is for its parent, the helper that started it).
    os.kill(pid, signal.SIGSEGV)
    box = window(run.name, skip_pids=(run.process.pid, pid, first_box))
    assert [b.name for b in controls(box, "push button")] == NO_CONTINUE
    choose(run, box, "close application")
    wait_until(lambda: ended(pid), timeout=20, what="the restarted program to end")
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
    "symlink": mode_symlink, "send": mode_send, "trace": mode_trace, "trace-export": mode_trace_export,
    "damaged": mode_damaged, "kill": mode_kill, "lock": mode_lock, "last-page": mode_last_page,
    "debuginfod": mode_debuginfod, "planted": mode_planted, "no-display": mode_no_display,
    "proc-hidden": mode_proc_hidden, "helper-silent": mode_helper_silent,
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
    parser.add_argument("--silent-helper", help="a helper that never answers, or falls silent (crash/SilentHelper.cpp)")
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
