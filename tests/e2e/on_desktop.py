"""Runs a command on a private X desktop (desktop.py), optionally under a
window manager, and ends with its exit status:

  on_desktop.py [--window-manager] -- COMMAND [ARGS...]
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, end_with_parent  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window-manager", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    with Desktop(accessibility=False, window_manager=args.window_manager) as desktop:
        try:
            status = subprocess.run(command, env=desktop.env, timeout=90, preexec_fn=end_with_parent).returncode
        except subprocess.TimeoutExpired:
            print("on_desktop: %s did not end within 90 seconds" % command[0], file=sys.stderr)
            status = 1
    sys.exit(status)


if __name__ == "__main__":
    main()
