"""A private X desktop for end-to-end tests: an Xvfb server, a D-Bus session
with the accessibility bus, and helpers to find, drive and photograph the
windows of the programs started on it."""

import os
import shutil
import subprocess
import time


class Desktop:
    def __init__(self, width=1280, height=800, accessibility=True):
        self.size = (width, height)
        self.accessibility = accessibility
        self.processes = []
        self.env = dict(os.environ)

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.size,
             "-nolisten", "tcp", "-dpi", "96"],
            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display

        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True, env=self.env)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        # Qt exposes its widgets to screen readers only when asked to.
        if self.accessibility:
            self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        # The accessibility client in this process talks to the same buses.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        return False

    def start(self, program, **extra_env):
        env = dict(self.env)
        env.update(extra_env)
        process = subprocess.Popen([program], env=env)
        self.processes.append(process)
        return process

    def run(self, *args, timeout=30):
        return subprocess.run(list(args), env=self.env, check=True, timeout=timeout,
                              capture_output=True, text=True).stdout

    def wait_for_window(self, title, timeout=30):
        """The X id of the visible top-level window with exactly this title."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                   env=self.env, capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError("no window titled %r appeared" % title)

    def screenshot(self, path, window="root"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", window, path)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")


def accessible_tree(title, timeout=30):
    """The accessible object of the top-level window with this title, as a
    screen reader sees it (AT-SPI)."""
    import pyatspi  # imported late: the buses must be set up first

    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == title:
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
