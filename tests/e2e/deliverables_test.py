"""End to end, on the built programs in a real X server: what sets the five
programs apart. A debugger (gdb, attached to the running program) is both
what the leak report looks for and the means to make a fault inside a click
handler: it stops the program as Exit calls TCustomForm::Close and runs
something else in its place.

  deliverables_test.py --mode layout --program P... --artifacts DIR
      every program shows the same controls at the same places; only the
      caption differs
  deliverables_test.py --mode MODE --program P --caption TEXT --artifacts DIR
      allocator-yes|allocator-no  mimalloc holds what Qt allocated, or is absent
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
      assertion|no-assertion      a failed check in the enumeration lookup:
                                  "Assertion failure" with file and line, or
                                  (without checks) none
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, accessible_tree, extents, wait_until, walk  # noqa: E402

LEXER = "libqscintilla2_qt6.so.15"
STRING_VIEW = "std::basic_string_view<char, std::char_traits<char> >"
CLOSE = "'TCustomForm::Close()'"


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


def start_gdb(desktop, pid, commands, stay):
    """Attaches gdb; at the Close call of Exit it runs `commands`, then stays
    attached until the program ends (stay) or detaches."""
    script = ["set pagination off", "set confirm off", "handle SIGPIPE nostop noprint pass",
              "break *" + CLOSE, "commands 1", "silent", "echo stopped in Close\\n", *commands, "delete",
              "continue" if stay else "detach", "end", "continue"]
    handle, path = tempfile.mkstemp(suffix=".gdb")
    with os.fdopen(handle, "w") as f:
        f.write("\n".join(script) + "\n")
    desktop.scripts.append(path)
    gdb = subprocess.Popen(["gdb", "-nx", "-batch", "-p", str(pid), "-x", path], env=desktop.env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    desktop.processes.append(gdb)
    # Attached once the program's status names the tracer; the breakpoint is
    # in place once gdb lets the program run again.
    wait_until(lambda: tracer(pid) == gdb.pid or gdb.poll() is not None, timeout=60, what="gdb to attach")
    wait_until(lambda: state(pid) not in ("t", "T") or gdb.poll() is not None, timeout=60,
               what="gdb to let the program run")
    assert gdb.poll() is None, "gdb ended: " + gdb.stdout.read()
    return gdb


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
    process = desktop.start(args.program)
    desktop.wait_for_window(args.caption)
    libraries = mapped(process.pid, "libmimalloc")
    if not expected:
        assert not libraries, "mimalloc is mapped: %r" % libraries
    else:
        # QCoreApplication::self is the application object our code made
        # with operator new (the C++ library's); 8 bytes into it, Qt's own
        # private part, which Qt allocated. Both lie in mimalloc's heap,
        # and malloc itself is mimalloc's.
        app = "*(void**)&'QCoreApplication::self'"
        queries = ["info symbol malloc",
                   "print (int)(unsigned char) mi_is_in_heap_region(%s)" % app,
                   "print (int)(unsigned char) mi_is_in_heap_region(*(void**)((char*)%s + 8))" % app,
                   "print (int)(unsigned char) mi_is_in_heap_region((void*)&'QCoreApplication::self')"]
        args_gdb = ["gdb", "-nx", "-batch", "-p", str(process.pid)]
        for query in queries:
            args_gdb += ["-ex", query]
        output = subprocess.run(args_gdb, env=desktop.env, capture_output=True, text=True, timeout=120).stdout
        lines = [line for line in output.splitlines() if line.startswith("$") or " in section " in line]
        assert len(lines) == 4, output
        assert "libmimalloc" in lines[0], lines[0]
        assert [line.split("= ")[1] for line in lines[1:]] == ["1", "1", "0"], lines
    click_exit(desktop, args.caption)
    assert process.wait(timeout=30) == 0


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


def leak_commands():
    # A TLabel without owner, made as the form reader makes components:
    # FindClass, then the class's constructor entry (TClassInfo: ClassName,
    # a std::string of 32 bytes, Parent, then Construct).
    return ["set $class = ((void*(*)(long, const char*)) 'FindClass(%s)')(6, \"TLabel\")" % STRING_VIEW,
            "set $label = ((void*(*)(void*)) *(void**)((char*)$class + 40))(0)",
            "printf \"leaked %p\\n\", $label"]


def check_leak(desktop, args, mode, folder):
    process = desktop.start(args.program)
    desktop.wait_for_window(args.caption)
    commands = leak_commands() if mode != "no-leak" else []
    gdb = start_gdb(desktop, process.pid, commands, mode != "leak-detached")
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
    assert "stopped in Close" in output, output
    if mode != "no-leak":
        assert "leaked 0x" in output, output
    if mode != "leak":
        # Silent: no window of the leak report appeared before the end.
        found = subprocess.run(["xdotool", "search", "--name", "Memory Leak Detected"], env=desktop.env,
                               capture_output=True, text=True).stdout
        assert not found.strip(), "a leak box appeared"


def check_fault(desktop, args, mode, folder):
    program = os.path.join(folder, os.path.basename(args.program))
    shutil.copy2(args.program, program)
    process = subprocess.Popen([program], env=desktop.env)
    desktop.processes.append(process)
    desktop.wait_for_window(args.caption)
    accessible_tree(args.caption)
    before = sorted(os.listdir(folder))
    if mode == "fault":
        # EConvertError from StrToInt, raised where Close would run.
        commands = ["set $rdi = 1", "set $rsi = \"x\"", "set $pc = 'StrToInt(%s)'" % STRING_VIEW]
        expected = "'x' is not a valid integer value"
    else:
        # The enumeration lookup asked for a string type's value.
        commands = ["set $type = ((void*(*)()) 'StringTypeInfo()')()", "set $rdi = $type", "set $rsi = 1",
                    "set $rdx = \"x\"", "set $pc = 'GetEnumValue(TTypeInfo const&, %s)'" % STRING_VIEW]
        expected = "Assertion failure (TypInfo.cpp, line "
    gdb = start_gdb(desktop, process.pid, commands, False)
    click_exit(desktop, args.caption)
    gdb.communicate(timeout=60)
    title = os.path.basename(args.program)
    if mode == "no-assertion":
        time.sleep(2)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=desktop.env,
                               capture_output=True, text=True).stdout
        assert not found.strip(), "a message box appeared"
    else:
        box, texts = box_texts(title)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--program", nargs="+", required=True)
    parser.add_argument("--caption")
    parser.add_argument("--bpres")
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
    print("deliverables test passed:", args.mode)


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
    elif args.mode in ("fault", "assertion", "no-assertion"):
        check_fault(desktop, args, args.mode, folder)
    else:
        raise SystemExit("unknown mode " + args.mode)


if __name__ == "__main__":
    main()
