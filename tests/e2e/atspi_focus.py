"""Listens, as a screen reader does, to what the program says has the focus
while a user types into Find's text field: no update of the matches and no
key that moves through them while the field keeps the focus may announce a
results cell. Once the focus is in the results, moving in them must.

    atspi_focus.py STEP...

Each STEP is a text typed (xdotool), or BackSpace pressed, and must change
the count of matches shown, so that each step is known to have been listed;
the last must leave more than one match. Exit status 0
when nothing but the field was announced while typing, 1 otherwise (with
what was announced on stderr), 2 when the window or its events cannot be
found in time.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_tree import APPLICATION, find_window, walk

LIMIT = 30  # seconds; only a broken program takes that long

announced = []  # (role, name) of each object said to have gained the focus


def application_of(node):
    try:
        return node.getApplication().name
    except Exception:  # an object gone by the time its event is read
        return None


def on_focus(event):
    if event.detail1 != 1 or application_of(event.source) != APPLICATION:
        return
    announced.append((event.source.getRoleName(), event.source.name))


def pump_until(condition, seconds=LIMIT):
    """Runs the event loop until `condition()` holds; False at the limit."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.iteration(False):
            pass
        if condition():
            return True
        time.sleep(0.02)
    return False


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def count_label(window):
    for node, _ in walk(window):
        if node.getRoleName() == "label" and node.name.startswith("Найдено"):
            return node
    return None


def cells(since):
    return [a for a in announced[since:] if a[0] == "table cell"]


def main(argv):
    steps = argv[1:]
    if not steps:
        print(__doc__, file=sys.stderr)
        return 2
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    window = find_window("dialog", "Найти")
    if window is None:
        print("no Find window", file=sys.stderr)
        return 2

    # The program hears of a new listener through the registry: the focus
    # moved to the results and back is announced once it has.
    warmed = False
    for _ in range(10):
        key("Tab")
        if pump_until(lambda: any(role == "table" for role, _ in announced), 3):
            warmed = True
            break
    key("shift+Tab")
    if not warmed or not pump_until(lambda: ("text", "Найти") in announced[-1:], LIMIT):
        print(f"the focus moving was not announced: {announced}", file=sys.stderr)
        return 2

    start = len(announced)
    shown = None
    label = lambda: count_label(window)
    for step in steps:
        if step == "BackSpace":
            key(step)
        else:
            subprocess.run(["xdotool", "type", "--delay", "20", step], check=True)
        if not pump_until(lambda: label() is not None and label().name != shown):
            print(f"the count of matches did not change after {step!r}", file=sys.stderr)
            return 2
        shown = label().name
        print(f"{step!r}: {shown}")
    for name in ("Down", "Down", "Up"):
        key(name)
    # What Down and Up would announce has come by the time Shift is read.
    key("shift")
    pump_until(lambda: False, 1)
    if any(a != ("text", "Найти") for a in announced[start:]):
        print(f"announced while the text field had the focus: {announced[start:]}", file=sys.stderr)
        return 1

    # The same reader hears a cell once the results have the focus.
    start = len(announced)
    key("Tab")
    key("Down")
    if not pump_until(lambda: cells(start)):
        print(f"no results cell announced in the focused results: {announced[start:]}", file=sys.stderr)
        return 1
    print(f"while typing only the text field was announced; in the results: {cells(start)[-1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
