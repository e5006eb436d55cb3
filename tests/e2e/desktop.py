"""A private X desktop for end-to-end tests: an Xvfb server, a D-Bus session
with the accessibility bus, optionally a window manager, and helpers to find,
drive, measure and photograph the windows of the programs started on it.

A Setting is what a user's desktop decides for every program: the screen's
density and the general font. Its name says both: "default-120dpi" is Qt's
own font at 120 dots per inch; "cantarell-11pt-96dpi" is the font a GNOME
desktop names in its GTK settings ("Cantarell 11"), read through Qt's GTK 3
platform theme."""

import ctypes
import json
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time


def end_with_parent():
    """Run in a child before it starts: the child is ended when the test
    process goes, even when a test runner kills that without notice (no
    X server outlives its test)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Setting:
    PATTERN = re.compile(r"^(?:(default)|([a-z][a-z-]*)-(\d+)pt)-(\d+)dpi$")

    def __init__(self, name):
        match = self.PATTERN.match(name)
        if not match:
            raise ValueError("not a setting name: %r (default-96dpi, cantarell-11pt-120dpi...)" % name)
        self.name = name
        self.dpi = int(match.group(4))
        # The face as the desktop names it: "dejavu-sans" is "Dejavu Sans";
        # fonts match names without regard to case.
        self.face = None if match.group(1) else match.group(2).replace("-", " ").title()
        self.points = None if match.group(1) else int(match.group(3))

    def environment(self, folder):
        """What a program started in this setting finds in its environment;
        `folder` keeps the desktop's settings files."""
        env = {"QT_FONT_DPI": str(self.dpi)}
        if self.face:
            config = os.path.join(folder, "config")
            os.makedirs(os.path.join(config, "gtk-3.0"), exist_ok=True)
            with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as ini:
                ini.write("[Settings]\ngtk-font-name=%s %d\n" % (self.face, self.points))
            env.update({"QT_QPA_PLATFORMTHEME": "gtk3", "XDG_CONFIG_HOME": config})
        return env


class Desktop:
    def __init__(self, width=1280, height=800, accessibility=True, window_manager=False):
        self.size = (width, height)
        self.accessibility = accessibility
        self.window_manager = window_manager
        self.processes = []
        self.x_server = None
        self.env = dict(os.environ)
        self.folder = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="desktop-")
        self.env["DISPLAY"] = self.start_x_server()

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True, env=self.env, preexec_fn=end_with_parent)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        # Qt exposes its widgets to screen readers only when asked to.
        if self.accessibility:
            self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        for inherited in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "QT_FONT_DPI", "XDG_CONFIG_HOME"):
            self.env.pop(inherited, None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        # A C locale reads old language files in Windows-1252, whatever the
        # machine running the tests is set to.
        self.env["LC_ALL"] = "C.UTF-8"
        # The accessibility client in this process talks to the same buses.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        if self.window_manager:
            self.start_window_manager()
        return self

    def start_x_server(self):
        """The display of a new Xvfb. Each desktop names a display number of
        its own at random: the server's lock file then keeps every other
        server off it. Left to find a free number itself (-displayfd alone),
        a server opens and closes the sockets of displays other servers hold
        before it reads their lock files, and a client of those servers can
        then find no one listening."""
        log_path = os.path.join(self.folder, "xvfb.log")
        for _ in range(10):
            read_fd, write_fd = os.pipe()
            with open(log_path, "w") as log:
                # -noreset: by default the server starts afresh whenever its
                # last client leaves (a program ended, xdotool done), and a
                # client connecting meanwhile finds no one listening.
                xvfb = subprocess.Popen(
                    ["Xvfb", ":%d" % random.randrange(100, 30000), "-displayfd", str(write_fd),
                     "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp", "-dpi", "96", "-noreset"],
                    pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log, preexec_fn=end_with_parent)
            self.processes.append(xvfb)
            os.close(write_fd)
            # The number comes back once the server listens; a server whose
            # number is taken exits without a word on the pipe.
            with os.fdopen(read_fd) as pipe:
                display = pipe.readline().strip()
            if display:
                self.x_server = xvfb
                return ":" + display
            xvfb.wait()
        with open(log_path) as log:
            said = log.read().strip()
        raise AssertionError("the X server did not start (exit status %r): %s"
                             % (xvfb.returncode, said or "it said nothing"))

    def end_x_server(self):
        """Ends the X server under the programs on it, as a logout or a
        server restart does: their connections to it break."""
        self.x_server.terminate()
        self.x_server.wait(timeout=30)

    def start_window_manager(self):
        config = os.path.join(self.folder, "openbox.xml")
        with open(config, "w") as rc:
            # No margins of its own and no placement rules: windows go where
            # programs put them.
            rc.write('<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc">'
                     '<placement><policy>UnderMouse</policy></placement></openbox_config>\n')
        # Started again should it exit before it is up; a failure shows
        # what it said.
        log_path = os.path.join(self.folder, "openbox.log")
        for _ in range(3):
            with open(log_path, "w") as log:
                openbox = subprocess.Popen(["openbox", "--config-file", config, "--sm-disable"],
                                           env=self.env, stdout=subprocess.DEVNULL, stderr=log,
                                           preexec_fn=end_with_parent)
            self.processes.append(openbox)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and openbox.poll() is None:
                if "window id" in self.run_quietly("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
                    return
                time.sleep(0.05)
            if openbox.poll() is None:
                break
        with open(log_path) as log:
            said = log.read().strip()
        raise AssertionError("the window manager did not start (exit status %r): %s"
                             % (openbox.poll(), said or "it said nothing"))

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def setting_environment(self, setting):
        return setting.environment(os.path.join(self.folder, setting.name))

    def start(self, program, **extra_env):
        env = dict(self.env)
        env.update(extra_env)
        process = subprocess.Popen([program], env=env, preexec_fn=end_with_parent)
        self.processes.append(process)
        return process

    def run(self, *args, timeout=30, **extra_env):
        env = dict(self.env)
        env.update(extra_env)
        return subprocess.run(list(args), env=env, check=True, timeout=timeout,
                              capture_output=True, text=True).stdout

    def run_quietly(self, *args):
        """The output of a command, or "" when it fails."""
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)
        return done.stdout if done.returncode == 0 else ""

    def measure_fonts(self, fontmetrics, setting_env, fonts=(), texts=()):
        """What the class library measures on this desktop (tests/e2e/fontmetrics)."""
        args = [fontmetrics]
        if fonts:
            args.append("--font")
            for name, height in fonts:
                args += [name, str(height)]
        if texts:
            args += ["--text"] + list(texts)
        return json.loads(self.run(*args, **setting_env))

    def wait_for_window(self, title, timeout=30):
        """The X id of the visible top-level window with exactly this title."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                                   env=self.env, capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError("no window titled %r appeared" % title)

    def window_ids(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                               env=self.env, capture_output=True, text=True)
        return found.stdout.split()

    def frame(self, window_id, xframe):
        """The window's outer rectangle on the screen, (x, y, width, height):
        the window manager's frame around it, or the window itself without
        one (tests/e2e/xframe.cpp)."""
        return tuple(int(v) for v in self.run(xframe, window_id).split())

    def screenshot(self, path, window="root", area=None):
        """A colour PNG of the window (its client area), or of an area
        (x, y, width, height) of the screen."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        crop = ["-crop", "%dx%d+%d+%d" % (area[2], area[3], area[0], area[1]), "+repage"] if area else []
        self.run("import", "-window", window, "-depth", "8", *crop, path)

    def click(self, x, y):
        # --sync waits for the pointer to move, which it never does when it
        # is there already (a second click on the same button).
        location = dict(line.split("=", 1) for line in self.run("xdotool", "getmouselocation", "--shell").split())
        if (int(location["X"]), int(location["Y"])) == (x, y):
            self.run("xdotool", "click", "1")
        else:
            self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def key(self, window_id, *keys):
        self.run("xdotool", "key", "--window", window_id, *keys)


def accessible_tree(title, timeout=30, role=None):
    """The accessible object of the top-level window with this title (and
    role, when given), as a screen reader sees it (AT-SPI)."""
    import pyatspi  # imported late: the buses must be set up first

    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == title and (role is None or window.getRoleName() == role):
                    return window
        time.sleep(0.2)
    raise AssertionError("no accessible window titled %r" % title)


def walk(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def extents(accessible):
    import pyatspi
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def wait_until(condition, timeout=10, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def have(tool):
    return shutil.which(tool) is not None
