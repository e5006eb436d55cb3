"""End to end, on the real program in a real X server: the test window as a
screen reader reads it, resizing, the Exit button, the close box, and a
language file beside the program.

  window_test.py --program PATH --caption TEXT
                 --mode exit|close|translated|untranslated|snap|dpi120
                 --xclose PATH --artifacts DIR
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, accessible_tree, extents, wait_until, walk  # noqa: E402


def find(window, role, name=None):
    matches = [a for a in walk(window)
               if a.getRoleName() == role and (name is None or a.name == name)]
    assert len(matches) == 1, "expected one %s %r, found %d" % (role, name, len(matches))
    return matches[0]


def check_window_and_exit(desktop, args, process):
    window = accessible_tree(args.caption)
    label = find(window, "label", "DevExpress Edit")
    button = find(window, "push button", "Exit")
    edit = find(window, "text")

    desktop.screenshot(os.path.join(args.artifacts, os.path.basename(args.program) + ".png"))

    # The window system makes the window wider: the edit widens with it,
    # label and button stay where they are.
    label_box, button_box, edit_box = extents(label), extents(button), extents(edit)
    assert edit_box[0] == button_box[0], "edit and button line up on the left"
    window_id = desktop.wait_for_window(args.caption)
    geometry = desktop.run("xdotool", "getwindowgeometry", "--shell", window_id)
    size = dict(line.split("=") for line in geometry.split())
    desktop.run("xdotool", "windowsize", window_id, str(int(size["WIDTH"]) + 120), size["HEIGHT"])
    wait_until(lambda: extents(edit)[2] == edit_box[2] + 120, what="the edit to widen by 120 pixels")
    assert extents(edit)[:2] == edit_box[:2], "the edit keeps its place"
    assert extents(label) == label_box, "the label does not move"
    assert extents(button) == button_box, "the button does not move"

    x, y, w, h = extents(button)
    desktop.click(x + w // 2, y + h // 2)
    assert process.wait(timeout=20) == 0, "Exit ends the program with status 0"


LANGUAGE_FILE = """[Form1]
Form1_Caption=Not the window's caption
Label2_Caption=Beschriftung
Label2_Hint=Etwas eingeben
Button1_Caption=Beenden
Button1_Hint=Beendet das Programm
cxTextEdit1_Hint=Hier tippen
cxTextEdit1_Text=The editor pack's edit takes no text from here
"""


def check_language_file(desktop, args, process, translated):
    window = accessible_tree(args.caption)
    label = find(window, "label")
    button = find(window, "push button")
    edit = find(window, "text")
    if translated:
        expected = {"label": ("Beschriftung", "Etwas eingeben"), "button": ("Beenden", "Beendet das Programm"),
                    "edit": ("", "Hier tippen")}
    else:
        expected = {"label": ("DevExpress Edit", ""), "button": ("Exit", ""), "edit": ("", "")}
    actual = {"label": (label.name, label.description), "button": (button.name, button.description),
              "edit": (edit.name, edit.description)}
    assert actual == expected, "texts %r, expected %r" % (actual, expected)
    desktop.screenshot(os.path.join(args.artifacts, os.path.basename(args.program) + "-language-file.png"))
    desktop.run(args.xclose, desktop.wait_for_window(args.caption))
    assert process.wait(timeout=20) == 0


def window_position(desktop, window_id):
    geometry = desktop.run("xdotool", "getwindowgeometry", "--shell", window_id)
    values = dict(line.split("=") for line in geometry.split())
    return int(values["X"]), int(values["Y"])


def check_snapping(desktop, args, process):
    # The skin snaps a window moved within 10 pixels of a screen edge to it,
    # and leaves one further away where it was put.
    window_id = desktop.wait_for_window(args.caption)
    for target, expected in (((300, 6), (300, 0)), ((7, 200), (0, 200)), ((40, 200), (40, 200))):
        desktop.run("xdotool", "windowmove", window_id, str(target[0]), str(target[1]))
        wait_until(lambda: window_position(desktop, window_id) == expected,
                   what="the window at %r after a move to %r" % (expected, target))
    desktop.run(args.xclose, window_id)
    assert process.wait(timeout=20) == 0


def check_high_density(desktop, args, process):
    # Started on a 120 dpi screen, the form designed at 96 is scaled once,
    # by the class library: 347 x 127 becomes 434 x 159.
    window_id = desktop.wait_for_window(args.caption)
    geometry = desktop.run("xdotool", "getwindowgeometry", "--shell", window_id)
    values = dict(line.split("=") for line in geometry.split())
    assert (int(values["WIDTH"]), int(values["HEIGHT"])) == (434, 159), "window %sx%s" % (
        values["WIDTH"], values["HEIGHT"])
    button = find(accessible_tree(args.caption), "push button")
    assert extents(button)[2:] == (94, 31), "button %r" % (extents(button)[2:],)
    desktop.screenshot(os.path.join(args.artifacts, os.path.basename(args.program) + "-120dpi.png"))
    desktop.run(args.xclose, window_id)
    assert process.wait(timeout=20) == 0


def check_close_box(desktop, args, process):
    window_id = desktop.wait_for_window(args.caption)
    desktop.run(args.xclose, window_id)
    assert process.wait(timeout=20) == 0, "a close request ends the program with status 0"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--caption", required=True)
    parser.add_argument("--mode", choices=("exit", "close", "translated", "untranslated", "snap", "dpi120"), required=True)
    parser.add_argument("--xclose", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    with Desktop() as desktop, tempfile.TemporaryDirectory() as folder:
        program = args.program
        if args.mode in ("translated", "untranslated"):
            # A copy of the program with a language file beside it.
            program = os.path.join(folder, os.path.basename(args.program))
            shutil.copy2(args.program, program)
            with open(program + ".lng", "w", encoding="utf-8") as lng:
                lng.write(LANGUAGE_FILE)
        density = {"QT_FONT_DPI": "120"} if args.mode == "dpi120" else {}
        process = desktop.start(program, **density)
        desktop.wait_for_window(args.caption)
        if args.mode == "exit":
            check_window_and_exit(desktop, args, process)
        elif args.mode == "close":
            check_close_box(desktop, args, process)
        elif args.mode == "snap":
            check_snapping(desktop, args, process)
        elif args.mode == "dpi120":
            check_high_density(desktop, args, process)
        else:
            check_language_file(desktop, args, process, args.mode == "translated")
    print("window test passed:", os.path.basename(args.program), args.mode)


if __name__ == "__main__":
    main()
