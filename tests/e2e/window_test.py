"""End to end, on the real program in a real X server, seen as its user and
a screen reader see it:

  exit             resizing widens the edit only; the Exit button ends the program
  close            the close box ends the program
  enter            Enter on the focused Exit button clicks it
  fit              in a desktop setting (--setting): where every control must
                   be, worked out from the fonts measured on that desktop, and
                   every text whole, inside its control, uncovered
  language-utf8    a language file in UTF-8 with a byte-order mark translates
  language-cp1252  one written on the old platform (Windows-1252, CR line ends)
                   translates too, and its longer texts stay whole
  language-ignored builds on the plain form ignore a language file
  snap             moved near a screen edge, the window snaps to it, using its
                   real frame; without a window manager
  snap-wm          the same under a window manager (openbox)
  display-lost     the X server ends under the running program: it ends
                   with the status of a lost display (69), not by a signal;
                   with --crash-reporter no report is written anywhere
  no-display       started after its X server ended: the same status, and no
                   report either
  cannot-load      a form resource with a misspelt property: the class
                   library's message box says so (with --crash-reporter, the
                   crash reporter's box, without "continue application", and
                   a report in "bugreport.txt"), and the program ends with a
                   non-zero status

  window_test.py --program PATH --caption TEXT --check CHECK [--setting NAME]
                 [--framework] --tools DIR --artifacts DIR

Screenshots, cropped to the window, land in the artifacts folder as
PROGRAM-CHECK.png, or PROGRAM-SETTING.png for "fit"; "fit" also writes the
controls' extents to PROGRAM-SETTING.txt.
"""

import argparse
import os
import shutil
import sys
import tempfile
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, Setting, accessible_tree, extents, wait_until, walk  # noqa: E402

# The test window as its form resource designs it, at 96 dots per inch for
# the font "MS Sans Serif" of height -11 and text height 13.
DESIGN = {
    "client": (347, 127),
    "label": (8, 44),
    "edit": (96, 40, 238, 21),
    "button": (96, 80, 75, 25),
    "font": ("MS Sans Serif", -11),
    "text_height": 13,
    "pixels_per_inch": 96,
    "label_gap": 4,
}
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def find(window, role, name=None):
    matches = [a for a in walk(window)
               if a.getRoleName() == role and (name is None or a.name == name)]
    assert len(matches) == 1, "expected one %s %r, found %d" % (role, name, len(matches))
    return matches[0]


def screenshot(desktop, args, window_id, suffix):
    name = os.path.basename(args.program) + ("-" + suffix if suffix else "") + ".png"
    desktop.screenshot(os.path.join(args.artifacts, name), window_id)


def close_and_expect_exit(desktop, args, process, window_id):
    desktop.run(os.path.join(args.tools, "xclose"), window_id)
    assert process.wait(timeout=20) == 0, "a close request ends the program with status 0"


# --- Where the controls must be --------------------------------------------------

def mul_div(a, b, c):
    """a * b / c rounded to the nearest integer, halves away from zero, as
    the class library scales geometry."""
    product = a * b
    quotient, remainder = divmod(abs(product), abs(c))
    if 2 * remainder >= abs(c):
        quotient += 1
    return quotient if (product < 0) == (c < 0) else -quotient


def scale_rect(rect, ratio):
    left, top, width, height = rect
    m, d = ratio.numerator, ratio.denominator
    x, y = mul_div(left, m, d), mul_div(top, m, d)
    return [x, y, mul_div(left + width, m, d) - x, mul_div(top + height, m, d) - y]


def expected_layout(args, metrics, fonts, label_text):
    """The test window's client size and control rectangles (relative to the
    client area) from the fonts measured on this desktop: the form is scaled
    once by the largest of the density ratio, its font's text height over the
    design's and the density ratio times its font's average width over the
    design font's at this density (by the design face's own widths: that font
    is only measured, unless the window shows it); the label is as large as
    its text, centred on the edit's line, and ends clear of the edit, which
    moves right (the window growing by as much) when the text needs it."""
    ppi = metrics["pixelsPerInch"]
    design, final = fonts["design"], fonts["final"]
    kept = (design["name"], design["height"]) == (final["name"], final["height"])
    design_width = final["lettersWidth"] if kept else design["designLettersWidth"]
    candidates = [Fraction(ppi, DESIGN["pixels_per_inch"]),
                  Fraction(final["textHeight"], DESIGN["text_height"]),
                  Fraction(ppi * final["lettersWidth"], DESIGN["pixels_per_inch"] * design_width)]
    ratio = max(candidates)
    client = [mul_div(v, ratio.numerator, ratio.denominator) for v in DESIGN["client"]]
    edit = scale_rect(DESIGN["edit"], ratio)
    button = scale_rect(DESIGN["button"], ratio)
    label = [mul_div(DESIGN["label"][0], ratio.numerator, ratio.denominator), 0,
             final["texts"][label_text], final["textHeight"]]
    label[1] = edit[1] + (edit[3] - label[3]) // 2
    shift = label[0] + label[2] + mul_div(DESIGN["label_gap"], ppi, 96) - edit[0]
    if shift > 0:
        client[0] += shift
        edit[0] += shift
        button[0] += shift
    return {"ratio": ratio, "candidates": candidates, "client": client,
            "label": label, "edit": edit, "button": button}


def measured_fonts(desktop, args, setting_env, texts):
    """The desktop's density and font, and the metrics of the design's font at
    this density and of the font the window shows (the desktop's on the
    in-house framework, the resource's on the plain form)."""
    fontmetrics = os.path.join(args.tools, "fontmetrics")
    screen = desktop.measure_fonts(fontmetrics, setting_env)
    ppi = screen["pixelsPerInch"]
    design = (DESIGN["font"][0], mul_div(DESIGN["font"][1], ppi, DESIGN["pixels_per_inch"]))
    final = (screen["desktopFont"]["name"], screen["desktopFont"]["height"]) if args.framework else design
    measured = desktop.measure_fonts(fontmetrics, setting_env, [design, final], texts)
    return measured, {"design": measured["fonts"][0], "final": measured["fonts"][1]}


# --- What the user sees -----------------------------------------------------------

def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def inside(inner, outer):
    return (outer[0] <= inner[0] and inner[0] + inner[2] <= outer[0] + outer[2] and
            outer[1] <= inner[1] and inner[1] + inner[3] <= outer[1] + outer[3])


def relative(box, origin):
    return [box[0] - origin[0], box[1] - origin[1], box[2], box[3]]


def check_user_sees(boxes, texts, font):
    """boxes: the controls' rectangles in the client area; texts: the label's
    and the button's caption. Each text's extent, drawn as the toolkit draws
    it (a label's at its left edge, a button's centred), lies inside its
    control and under no other; no two controls overlap; the design's order
    and alignment hold."""
    client = boxes.pop("client")
    for i, a in enumerate(sorted(boxes)):
        assert inside(boxes[a], [0, 0] + client[2:]), "%s %r leaves the window %r" % (a, boxes[a], client)
        for b in sorted(boxes)[i + 1:]:
            assert not overlap(boxes[a], boxes[b]), "%s %r and %s %r overlap" % (a, boxes[a], b, boxes[b])
    height = font["textHeight"]
    label, button, edit = boxes["label"], boxes["button"], boxes["edit"]
    label_text = [label[0], label[1] + (label[3] - height) // 2, texts["label"], height]
    button_text = [button[0] + (button[2] - texts["button"]) // 2, button[1] + (button[3] - height) // 2,
                   texts["button"], height]
    # A push button draws a frame of a few pixels inside its edges.
    button_inner = [button[0] + 3, button[1] + 2, button[2] - 6, button[3] - 4]
    assert inside(label_text, label), "label text %r cut by its control %r" % (label_text, label)
    assert inside(button_text, button_inner), "button text %r cut by its control %r" % (button_text, button)
    for name, text in (("label", label_text), ("button", button_text)):
        for other in boxes:
            if other != name:
                assert not overlap(text, boxes[other]), "%s text %r covered by %s %r" % (
                    name, text, other, boxes[other])
    assert label[0] + label[2] + 4 <= edit[0], "label %r ends less than 4 pixels before the edit %r" % (label, edit)
    assert abs((label[1] * 2 + label[3]) - (edit[1] * 2 + edit[3])) <= 2, \
        "label %r and edit %r are not centred on one line" % (label, edit)
    assert button[0] == edit[0] and button[1] >= edit[1] + edit[3], \
        "button %r is not under the edit's left edge %r" % (button, edit)
    assert edit[3] >= height + 4, "edit %r too low for its text of %d pixels" % (edit, height)


def control_boxes(window):
    label, button, edit = find(window, "label"), find(window, "push button"), find(window, "text")
    client = extents(window)
    boxes = {"label": relative(extents(label), client), "button": relative(extents(button), client),
             "edit": relative(extents(edit), client), "client": [0, 0] + list(client[2:])}
    return boxes, (label, button, edit)


def check_fit(desktop, args, process):
    texts = ("DevExpress Edit", "Exit")
    metrics, fonts = measured_fonts(desktop, args, args.setting_env, texts)
    expected = expected_layout(args, metrics, fonts, texts[0])
    window = accessible_tree(args.caption)
    boxes, _ = control_boxes(window)
    window_id = desktop.wait_for_window(args.caption)
    screenshot(desktop, args, window_id, args.setting)
    final = fonts["final"]
    report = ("%s %s: %d dpi, font %r %d px drawn in %r (text height %d), scaled by %s\n"
              "  window %dx%d  label %r  edit %r  button %r\n") % (
        os.path.basename(args.program), args.setting, metrics["pixelsPerInch"], final["name"], final["height"],
        final["face"], final["textHeight"], expected["ratio"], boxes["client"][2], boxes["client"][3],
        boxes["label"], boxes["edit"], boxes["button"])
    print(report, end="")
    with open(os.path.join(args.artifacts, "%s-%s.txt" % (os.path.basename(args.program), args.setting)), "w") as f:
        f.write(report)

    actual = {k: list(v) for k, v in boxes.items()}
    wanted = {"client": [0, 0] + expected["client"], "label": expected["label"], "edit": expected["edit"],
              "button": expected["button"]}
    assert actual == wanted, "controls at %r, expected %r (ratio %s of %s)" % (
        actual, wanted, expected["ratio"], [str(c) for c in expected["candidates"]])
    check_user_sees(dict(boxes), {"label": final["texts"][texts[0]], "button": final["texts"][texts[1]]}, final)
    close_and_expect_exit(desktop, args, process, window_id)


# --- Driving the window ---------------------------------------------------------------

def check_window_and_exit(desktop, args, process):
    window = accessible_tree(args.caption)
    label = find(window, "label", "DevExpress Edit")
    button = find(window, "push button", "Exit")
    edit = find(window, "text")
    window_id = desktop.wait_for_window(args.caption)
    screenshot(desktop, args, window_id, "")

    # The window system makes the window wider: the edit widens with it,
    # label and button stay where they are.
    label_box, button_box, edit_box = extents(label), extents(button), extents(edit)
    assert edit_box[0] == button_box[0], "edit and button line up on the left"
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


def check_enter(desktop, args, process):
    import pyatspi
    window_id = desktop.wait_for_window(args.caption)
    button = find(accessible_tree(args.caption), "push button", "Exit")
    desktop.run("xdotool", "windowfocus", "--sync", window_id)
    focused = lambda: button.getState().contains(pyatspi.STATE_FOCUSED)
    for _ in range(3):
        if focused():
            break
        desktop.run("xdotool", "key", "Tab")
        wait_until(lambda: True, timeout=0.2)
    wait_until(focused, what="the Exit button to have the focus")
    desktop.run("xdotool", "key", "Return")
    assert process.wait(timeout=20) == 0, "Enter on the Exit button ends the program with status 0"


def check_close_box(desktop, args, process):
    close_and_expect_exit(desktop, args, process, desktop.wait_for_window(args.caption))


# --- Language files ----------------------------------------------------------------------

LANGUAGE_FILES = {
    # As a translator writes one today: UTF-8 with a byte-order mark.
    "language-utf8": ("\ufeff[Form1]\n"
                      "Form1_Caption=Not the window's caption\n"
                      "Label2_Caption=Beschriftung\n"
                      "Label2_Hint=Etwas eingeben\n"
                      "Button1_Caption=Beenden\n"
                      "Button1_Hint=Beendet das Programm\n"
                      "cxTextEdit1_Hint=Hier tippen\n"
                      "cxTextEdit1_Text=The editor pack's edit takes no text from here\n", "utf-8"),
    # As one was written on the old platform: its ANSI code page, CR line
    # ends, and texts longer than the design's.
    "language-cp1252": ("[Form1]\r"
                        "Label2_Caption=Zone de saisie DevExpress\r"
                        "Label2_Hint=Saisissez un texte\r"
                        "Button1_Caption=Quitter\r"
                        "Button1_Hint=Ferme le programme\r"
                        "cxTextEdit1_Hint=Tapez ici \u2014 en fran\u00e7ais\r", "cp1252"),
}
TRANSLATED = {
    "language-utf8": {"label": ("Beschriftung", "Etwas eingeben"), "button": ("Beenden", "Beendet das Programm"),
                      "edit": ("", "Hier tippen")},
    "language-cp1252": {"label": ("Zone de saisie DevExpress", "Saisissez un texte"),
                        "button": ("Quitter", "Ferme le programme"),
                        "edit": ("", "Tapez ici \u2014 en fran\u00e7ais")},
    "language-ignored": {"label": ("DevExpress Edit", ""), "button": ("Exit", ""), "edit": ("", "")},
}


def check_language_file(desktop, args, process):
    window = accessible_tree(args.caption)
    boxes, (label, button, edit) = control_boxes(window)
    actual = {"label": (label.name, label.description), "button": (button.name, button.description),
              "edit": (edit.name, edit.description)}
    expected = TRANSLATED[args.check]
    assert actual == expected, "texts %r, expected %r" % (actual, expected)
    window_id = desktop.wait_for_window(args.caption)
    screenshot(desktop, args, window_id, args.check)
    texts = (expected["label"][0], expected["button"][0])
    _, fonts = measured_fonts(desktop, args, args.setting_env, texts)
    check_user_sees(boxes, {"label": fonts["final"]["texts"][texts[0]],
                            "button": fonts["final"]["texts"][texts[1]]}, fonts["final"])
    close_and_expect_exit(desktop, args, process, window_id)


# --- Snapping to the screen's edges ----------------------------------------------------------

def check_snapping(desktop, args, process):
    def frame(window):
        return desktop.frame(window, os.path.join(args.tools, "xframe"))

    # The skin snaps a window moved within 10 pixels of a screen edge to it,
    # and leaves one further away where it was put. Edges are where the
    # window's real frame is: with a window manager its border and title bar,
    # without one the window itself.
    window_id = desktop.wait_for_window(args.caption)
    width, height = desktop.size
    _, _, outer_w, outer_h = frame(window_id)
    right, bottom = width - outer_w, height - outer_h
    cases = [((300, 6), (300, 0)), ((7, 200), (0, 200)), ((right - 6, 200), (right, 200)),
             ((300, bottom - 7), (300, bottom)), ((40, 200), (40, 200)), ((930, 860), None),
             ((right + 5, bottom + 8), (right, bottom))]
    for target, expected in cases:
        if expected is None:
            # The move the skin used to misplace: snapped on each axis where
            # the frame comes within 10 pixels of an edge.
            snap = lambda pos, limit: limit if abs(pos - limit) <= 10 else 0 if abs(pos) <= 10 else pos
            expected = (snap(target[0], right), snap(target[1], bottom))
        desktop.run(os.path.join(args.tools, "xmove"), window_id, str(target[0]), str(target[1]))
        wait_until(lambda: frame(window_id)[:2] == expected, timeout=10,
                   what="the window's frame at %r after a move to %r (frame %r, screen %dx%d)" % (
                       expected, target, frame(window_id), width, height))
    # The window at the bottom right corner, with its frame.
    name = "%s-%s.png" % (os.path.basename(args.program), args.check)
    desktop.screenshot(os.path.join(args.artifacts, name), area=frame(window_id))
    close_and_expect_exit(desktop, args, process, window_id)


# --- A form that cannot load ------------------------------------------------------------------

REPORTER_BUTTONS = ["send bug report", "show bug report", "restart application", "close application"]


def check_reported_cannot_load(desktop, args, process, message):
    """The failure escapes the program body: the crash reporter's box, shown
    by its helper while the program is held; it cannot go on."""
    import pyatspi
    title = os.path.basename(args.program)

    def helper_box():
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() == process.pid:
                continue
            for window in app:
                if window is not None and window.name == title:
                    return window
        return None

    found = []
    wait_until(lambda: found.append(helper_box()) or found[-1] is not None, timeout=30,
               what="the crash reporter's box")
    box = found[-1]
    texts = [a.name for a in walk(box) if a.getRoleName() == "label"]
    assert any(t.startswith("An error occurred in the application.\n") and message in t for t in texts), texts
    buttons = [a for a in walk(box) if a.getRoleName() == "push button"]
    assert [b.name for b in buttons] == REPORTER_BUTTONS, [b.name for b in buttons]
    screenshot(desktop, args, desktop.wait_for_window(title), args.check)
    assert not desktop.window_ids(args.caption), "no test window appears"
    with open(os.path.join(os.path.dirname(args.program), "bugreport.txt"), encoding="utf-8") as f:
        report = f.read()
    assert report.count("=== bug report ===\n") == 1 and message in report, report
    x, y, w, h = extents(buttons[-1])
    desktop.click(x + w // 2, y + h // 2)
    status = process.wait(timeout=20)
    assert status != 0, "the program ends with a non-zero status, not %d" % status


def check_cannot_load(desktop, args, process):
    message = "Error reading Form1.Colour: Property Colour does not exist"
    if args.crash_reporter:
        check_reported_cannot_load(desktop, args, process, message)
        return
    title = os.path.basename(args.program)
    box = accessible_tree(title)
    texts = [a.name for a in walk(box) if a.getRoleName() == "label"]
    assert message in texts, "the box says %r, expected %r" % (texts, message)
    box_id = desktop.wait_for_window(title)
    screenshot(desktop, args, box_id, args.check)
    assert not desktop.window_ids(args.caption), "no test window appears"
    desktop.run("xdotool", "windowfocus", "--sync", box_id)
    desktop.run("xdotool", "key", "Return")
    status = process.wait(timeout=20)
    assert status != 0, "the program ends with a non-zero status, not %d" % status


# --- The display goes away ---------------------------------------------------------------------

# The status the programs end with when their display goes away (README,
# "The five programs": failures).
DISPLAY_LOST_STATUS = 69


def expect_display_lost_end(args, process, why):
    """Status 69 and, from the crash reporter, no report: beside the program,
    or in the state folder (inside the program's folder here) when that
    cannot take it."""
    status = process.wait(timeout=30)
    assert status == DISPLAY_LOST_STATUS, "the program ends with status %d when %s, not %s" % (
        DISPLAY_LOST_STATUS, why, "signal %d" % -status if status < 0 else "status %d" % status)
    if args.crash_reporter:
        written = [os.path.join(folder, name) for folder, _, names in os.walk(os.path.dirname(args.program))
                   for name in names if name.startswith("bugreport")]
        assert not written, "the crash reporter wrote %r when %s" % (written, why)


def check_display_lost(desktop, args, process):
    window = accessible_tree(args.caption)
    find(window, "push button", "Exit")
    desktop.wait_for_window(args.caption)
    desktop.end_x_server()
    expect_display_lost_end(args, process, "its display goes away")


def check_no_display(desktop, args, process):
    """Started after its display went away."""
    expect_display_lost_end(args, process, "it finds no display")


CHECKS = {
    "exit": check_window_and_exit,
    "close": check_close_box,
    "enter": check_enter,
    "fit": check_fit,
    "language-utf8": check_language_file,
    "language-cp1252": check_language_file,
    "language-ignored": check_language_file,
    "snap": check_snapping,
    "snap-wm": check_snapping,
    "cannot-load": check_cannot_load,
    "display-lost": check_display_lost,
    "no-display": check_no_display,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--caption", required=True)
    parser.add_argument("--check", choices=sorted(CHECKS), required=True)
    parser.add_argument("--setting", default="default-96dpi")
    parser.add_argument("--framework", action="store_true", help="the program builds on the in-house framework")
    parser.add_argument("--crash-reporter", action="store_true",
                        help="the program carries the crash reporter, its helper beside it")
    parser.add_argument("--tools", required=True, help="folder of xclose, xmove, xframe and fontmetrics")
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    setting = Setting(args.setting)
    screen = (1280, 1024) if args.check.startswith("snap") else (1280, 800)

    with Desktop(*screen, window_manager=args.check == "snap-wm") as desktop, \
            tempfile.TemporaryDirectory() as folder:
        program = args.program
        if args.check.startswith("language-"):
            # A copy of the program with a language file beside it.
            program = os.path.join(folder, os.path.basename(args.program))
            shutil.copy2(args.program, program)
            text, encoding = LANGUAGE_FILES.get(args.check, LANGUAGE_FILES["language-utf8"])
            with open(program + ".lng", "wb") as lng:
                lng.write(text.encode(encoding))
        extra_env = {}
        if args.crash_reporter and args.check in ("cannot-load", "display-lost", "no-display"):
            # A copy with the helper beside it: the report is written there.
            program = os.path.join(folder, os.path.basename(args.program))
            shutil.copy2(args.program, program)
            shutil.copy2(os.path.join(os.path.dirname(args.program), "bpcrash"), folder)
            args.program = program
            args.state_folder = os.path.join(folder, "state")
            os.mkdir(args.state_folder)
            extra_env["XDG_STATE_HOME"] = args.state_folder
        args.setting_env = desktop.setting_environment(setting)
        if args.check == "no-display":
            desktop.end_x_server()
        process = desktop.start(program, **args.setting_env, **extra_env)
        CHECKS[args.check](desktop, args, process)
    print("window test passed:", os.path.basename(args.program), args.check, args.setting if args.check == "fit" else "")


if __name__ == "__main__":
    main()
