"""Says, as a screen reader reads it, which control of the program's main
window has the keyboard focus: its role and name on one line, and
"none" when no showing control there says it is focused.

    atspi_focused.py

Exit status 0 with the answer on stdout, 2 when the window cannot be found
in time.
"""

import sys

import pyatspi

from atspi_tree import find_window, walk


def main():
    window = find_window("frame", "Lendvault v.1.0")
    if window is None:
        print("no main window", file=sys.stderr)
        return 2
    focused = []
    for node, _ in walk(window):
        states = node.getState()
        if node is not window and states.contains(pyatspi.STATE_FOCUSED) \
                and states.contains(pyatspi.STATE_SHOWING):
            focused.append(f"{node.getRoleName()} {node.name!r}")
    print(" / ".join(focused) or "none")
    return 0


if __name__ == "__main__":
    sys.exit(main())
