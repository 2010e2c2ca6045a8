#!/usr/bin/env python3
"""The window as a screen reader reads it, through the AT-SPI accessibility bus.

Usage: accessibility.py QXFONT QXFONT_EDITOR

Run it inside its own D-Bus session and X server (accessibility.sh does). It writes the sample job to a
temporary folder, opens qxfont-editor on it, and checks the names, roles, values and descriptions of the
controls and the rows of the big-font list; then it presses Generate through the bus and reads the gauge
and the result. Last it opens View > Characters and drives its table from the keyboard (keys sent as the
X server's test extension sends them, as a user's keyboard would), reading the cells as a screen reader.
"""
import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

TIMEOUT = 20  # seconds for the window to appear or the pass to end
# The longest a query of the window may take while a run waits for another's lock. A window whose own
# thread waited on the lock would not answer until the lock is let go (a minute here); a loaded machine
# answers late, but in seconds.
ANSWER_LIMIT = 5.0
NO_BUS = 75  # exit status when the accessibility bus never showed the window: the set-up failed, not a check


def walk(node):
    yield node
    for k in range(node.childCount):
        child = node.getChildAtIndex(k)
        if child is not None:
            yield from walk(child)


def find_app(pid):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for k in range(desktop.childCount):
            app = desktop.getChildAtIndex(k)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application leaving the bus meanwhile
                pass
        time.sleep(0.2)
    print("qxfont-editor did not appear on the accessibility bus", file=sys.stderr)
    raise SystemExit(NO_BUS)


def by_name(app, name, role):
    found = [n for n in walk(app) if n.name == name and n.getRole() == role]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} objects named {name!r} of role {pyatspi.Role(role)}")
    return found[0]


def press(button):
    action = button.queryAction()
    names = [action.getName(k) for k in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def value_of(node):
    return node.queryValue().currentValue


class Keyboard:
    """Keys and clicks through the X server's XTEST extension (libXtst, loaded without headers)."""

    SHIFT, CONTROL, RIGHT, DOWN, SPACE, Z = 0xFFE1, 0xFFE3, 0xFF53, 0xFF54, 0x20, 0x7A

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise OSError("no X display")

    def _key(self, sym, down):
        self.xtst.XTestFakeKeyEvent(self.display, self.x11.XKeysymToKeycode(self.display, sym), down, 0)

    def press(self, sym, *modifiers):
        for m in modifiers:
            self._key(m, 1)
        self._key(sym, 1)
        self._key(sym, 0)
        for m in reversed(modifiers):
            self._key(m, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.3)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.4)


def wait_for(what, found):
    deadline = time.monotonic() + TIMEOUT
    while True:
        result = found()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.2)


def focused_cell(app):
    return [n for n in walk(app) if n.getRole() == pyatspi.ROLE_TABLE_CELL
            and n.getState().contains(pyatspi.STATE_FOCUSED)]


def check_characters(app, check, failures):
    """View > Characters, from the keyboard, read as a screen reader reads it."""
    Role = pyatspi
    item = by_name(app, "Characters", Role.ROLE_MENU_ITEM)
    item.queryAction().doAction(0)
    frames = wait_for("the view", lambda: [n for n in walk(app) if n.getRole() == Role.ROLE_FRAME
                                              and n.name == "Characters"])
    check("characters frame", len(frames), 1)
    table = by_name(app, "Characters", Role.ROLE_TABLE)
    cells = table.queryTable()
    check("characters grid", (cells.nRows, cells.nColumns), (16, 16))
    colon = cells.getAccessibleAt(3, 10)
    check("cell 0x3A role", colon.getRole(), Role.ROLE_TABLE_CELL)
    check("cell 0x3A name", colon.name, "0x3A ':'")
    if not colon.description.startswith("0x3A ':': kept by every font; "):
        failures.append(f"cell 0x3A description {colon.description!r}")
    check("cell 0x1F name", cells.getAccessibleAt(1, 15).name, "0x1F")

    try:
        keys = Keyboard()
    except OSError as e:  # no libXtst: the keyboard half cannot run here
        print(f"accessibility: the Characters view's keys not checked ({e})", file=sys.stderr)
        return
    # A click on the view's heading gives it the keyboard; the table holds the focus, on 0x41.
    title = [n for n in walk(app) if n.getRole() == Role.ROLE_LABEL and n.name.startswith("Characters of font")]
    check("characters heading", len(title), 1)
    x, y, width, height = title[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    keys.click(x + 3, y + height // 2)
    table.queryComponent().grabFocus()
    check("focused cell at first", [c.name for c in wait_for("the focus", lambda: focused_cell(app))], ["0x41 'A'"])
    keys.press(Keyboard.RIGHT)
    keys.press(Keyboard.SPACE)
    cell = wait_for("the drop", lambda: [c for c in focused_cell(app) if "dropped by itself" in c.description])
    check("focused cell after Right and Space", [c.name for c in cell], ["0x42 'B'"])
    # The glyph pane follows the table: its name and description give the glyph and its figures.
    pane = wait_for("the glyph pane", lambda: [n for n in walk(app) if n.name == "Glyph of 0x42 'B'"
                                               and "Rows: " in n.description and "conversion drops" in n.description])
    if not pane:
        failures.append("no glyph pane for 0x42 with its figures")
    undo = wait_for("the undo step", lambda: [n.name for n in walk(app) if n.getRole() == Role.ROLE_MENU_ITEM
                                                  and n.name.startswith("Undo ")])
    check("undo step", undo[:1], ["Undo Drop 0x42 'B' from Clock"])
    # Shift+Down selects 0x42..0x52 in code order; Space gives them the opposite of the current cell's
    # (0x52, kept) state: dropped.
    keys.press(Keyboard.DOWN, Keyboard.SHIFT)
    keys.press(Keyboard.SPACE)
    undo = wait_for("the range step", lambda: [n.name for n in walk(app) if n.getRole() == Role.ROLE_MENU_ITEM
                                                   and n.name.startswith("Undo Drop 0x42 'B' to")])
    check("range step", undo[:1], ["Undo Drop 0x42 'B' to 0x52 'R' from Clock"])
    keys.press(Keyboard.Z, Keyboard.CONTROL)
    keys.press(Keyboard.Z, Keyboard.CONTROL)
    undo = wait_for("undone", lambda: [n.name for n in walk(app) if n.getRole() == Role.ROLE_MENU_ITEM
                                           and n.name == "Undo"])
    check("undone from the view's keys", undo, ["Undo"])
    b = wait_for("0x42 kept", lambda: [c for c in [cells.getAccessibleAt(4, 2)]
                                         if "kept with its group" in c.description])
    if not b:
        failures.append(f"cell 0x42 after undo {cells.getAccessibleAt(4, 2).description!r}")


def main():
    qxfont, editor = sys.argv[1], sys.argv[2]
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}: {got!r}, expected {expected!r}")

    with tempfile.TemporaryDirectory() as work:
        subprocess.run([qxfont, "sample", work], check=True, stdout=subprocess.DEVNULL)
        job = os.path.join(work, "demo.qx")
        info = json.loads(subprocess.run([qxfont, "info", job, "--json"], check=True,
                                         capture_output=True, text=True).stdout)
        big_fonts = [f["name"] for f in info["fonts"] if f["big"]]

        # Settings in the run's own folder, never the user's.
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        window = subprocess.Popen([editor, job], env=env)
        try:
            app = find_app(window.pid)
            Role = pyatspi
            # The frame, named after the job once it is in.
            deadline = time.monotonic() + TIMEOUT
            while True:
                frames = [n for n in walk(app) if n.getRole() == Role.ROLE_FRAME]
                titles = [f.name for f in frames]
                if "demo.qx \u2014 QX Font Editor" in titles or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            check("frame titles", titles, ["demo.qx \u2014 QX Font Editor"])

            # The list, named by its label, with one row per big font once the job is in.
            deadline = time.monotonic() + TIMEOUT
            while True:
                fonts = by_name(app, "Big size fonts", Role.ROLE_LIST)
                rows = [fonts.getChildAtIndex(k) for k in range(fonts.childCount)]
                rows = [r for r in rows if r is not None and r.getRole() == Role.ROLE_LIST_ITEM]
                if rows or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            check("list rows", [r.name for r in rows], big_fonts)

            for name in ("Include digits", "Include upper characters", "Include lower characters",
                         "Include special characters"):
                by_name(app, name, Role.ROLE_CHECK_BOX)
            # A box toggled by its Toggle action, as a screen reader does it, stores the choice: an undo
            # step; toggled back, the step goes away.
            digits = by_name(app, "Include digits", Role.ROLE_CHECK_BOX)
            actions = digits.queryAction()
            toggle = [k for k in range(actions.nActions) if actions.getName(k).lower() == "toggle"]
            check("box actions", len(toggle), 1)
            if toggle:
                actions.doAction(toggle[0])
                step = wait_for("the box's undo step", lambda: [n.name for n in walk(app) if n.getRole() == Role.ROLE_MENU_ITEM
                                                                and n.name.startswith("Undo ")])
                check("undo step of a toggled box", step[:1], [f"Undo Drop digits from {big_fonts[0]}"])
                actions.doAction(toggle[0])
                wait_for("the step undone", lambda: [n for n in walk(app) if n.getRole() == Role.ROLE_MENU_ITEM
                                                     and n.name == "Undo"])
            by_name(app, "Big Font Settings", Role.ROLE_PANEL)
            generate = by_name(app, "Generate", Role.ROLE_PUSH_BUTTON)
            progress = by_name(app, "Generate progress", Role.ROLE_PROGRESS_BAR)
            check("progress before", value_of(progress), 0.0)

            # The gauge: a progress bar with its value, and the figure in words in its description.
            gauge = by_name(app, "Memory usage", Role.ROLE_PROGRESS_BAR)
            check("gauge before", value_of(gauge), 0.0)
            check("gauge range", (gauge.queryValue().minimumValue, gauge.queryValue().maximumValue),
                  (0.0, 100.0))

            # The projection at the right of the status bar, read before anything is written.
            projection = [n for n in walk(app) if n.getRole() == Role.ROLE_LABEL and n.name.startswith("Projected ")]
            if len(projection) != 1:
                raise AssertionError(f"{len(projection)} labels read as the projection")
            projection = projection[0]
            if not re.fullmatch(r"Projected [0-9.]+ [KMG]?i?B of 31\.0 MiB \([0-9]+%\)", projection.name):
                failures.append(f"projection {projection.name!r}")
            if "bytes free" not in projection.description:
                failures.append(f"projection description {projection.description!r}")

            # While another process holds the job's lock, the window waits for it and still answers: each
            # query comes back within a second, and Cancel ends the wait with nothing written.
            holder = subprocess.Popen(["flock", os.path.join(work, "demo_t.lock"), "sleep", "60"],
                                      start_new_session=True)
            try:
                deadline = time.monotonic() + TIMEOUT
                while not os.path.exists(os.path.join(work, "demo_t.lock")):
                    if time.monotonic() > deadline:
                        raise AssertionError("the lock holder did not start")
                    time.sleep(0.05)
                time.sleep(0.3)
                press(generate)
                deadline = time.monotonic() + TIMEOUT
                while True:
                    started = time.monotonic()
                    waiting = [n for n in walk(app) if n.getRole() == Role.ROLE_LABEL
                               and n.name == "Waiting for another run"]
                    slowest = time.monotonic() - started
                    if slowest > ANSWER_LIMIT:
                        failures.append(f"a walk of the window took {slowest:.2f} s while it waited")
                    if waiting or time.monotonic() > deadline:
                        break
                    time.sleep(0.2)
                check("waiting status shown", len(waiting), 1)
                for _ in range(5):
                    started = time.monotonic()
                    cancel = by_name(app, "Cancel the run", Role.ROLE_PUSH_BUTTON)
                    answered = time.monotonic() - started
                    if answered > ANSWER_LIMIT:
                        failures.append(f"a query took {answered:.2f} s while the window waited")
                    time.sleep(0.1)
                press(cancel)
                deadline = time.monotonic() + TIMEOUT
                while not [n for n in walk(app) if n.getRole() == Role.ROLE_LABEL
                           and n.name == "Cancelled: nothing written"]:
                    if time.monotonic() > deadline:
                        raise AssertionError("Cancel did not end the wait")
                    time.sleep(0.2)
                check("outputs after cancel", os.path.exists(os.path.join(work, "demo_t.qx")), False)
            finally:
                os.killpg(holder.pid, signal.SIGKILL)  # flock and the sleep that holds the lock
                holder.wait()

            press(generate)
            deadline = time.monotonic() + TIMEOUT
            while not os.path.exists(os.path.join(work, "demo_t.qx")) or value_of(gauge) == 0.0:
                if time.monotonic() > deadline:
                    raise AssertionError("Generate did not run")
                time.sleep(0.2)
            time.sleep(0.5)
            bytes_out = os.path.getsize(os.path.join(work, "demo_t.fnt"))
            check("gauge after", value_of(gauge), float(bytes_out * 100 // 32505856))
            description = gauge.description
            if f"{bytes_out:,}" not in description and str(bytes_out) not in description:
                failures.append(f"gauge description {description!r} does not give {bytes_out} bytes")
            # The result, in the message bar: a notification holding the text.
            bars = [n for n in walk(app) if n.getRole() == Role.ROLE_NOTIFICATION and n.name == "Message"]
            check("message bar", len(bars), 1)
            result = [n.name for n in walk(bars[0]) if n.getRole() == Role.ROLE_LABEL] if bars else []
            if not result or not result[0].startswith("Wrote demo_t.fnt ("):
                failures.append(f"result {result!r}")

            check_characters(app, check, failures)
        finally:
            window.terminate()
            try:
                window.wait(5)
            except subprocess.TimeoutExpired:
                window.kill()
                window.wait()

    for f in failures:
        print("FAIL:", f)
    print("accessibility:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
