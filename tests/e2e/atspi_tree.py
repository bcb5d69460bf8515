"""Reads a window of the running program through AT-SPI, as a screen reader
does, and checks it against what it must announce: every control that takes
the keyboard focus has a name and the role its kind calls for, and the window
holds exactly the focusable controls expected of it.

    atspi_tree.py main | entry PERSON_CAPTION CATEGORY | about | find

Exit status 0 when the window is as expected, 1 with the differences on
stderr (and the window's tree), 2 when the window cannot be found in time.
"""

import collections
import sys
import time

import pyatspi

APPLICATION = "Lendvault"


def expected_main():
    """(role, name) -> count for the main window once every category has
    been shown: seven category sets and the placeholder list, whichever are
    shown now."""
    focusable = collections.Counter()
    focusable["list", "Название"] = 8
    focusable["text", "Описание"] = 7
    focusable["text", "Должник"] = 6
    focusable["text", "Взято у"] = 1
    focusable["text", "Телефон"] = 7
    focusable["text", "Дата"] = 7
    focusable["push button", "Добавить"] = 7
    focusable["push button", "Удалить"] = 7
    # A switch button is checkable, checked while its category is shown:
    # Qt gives such a button the check box's role.
    for caption in ("Диски", "Взять в долг", "Видео", "Книги", "Дискеты", "Кассеты", "Разное"):
        focusable["check box", caption] = 1
    for caption in ("О программе...", "Выход"):
        focusable["push button", caption] = 1
    return ("frame", "Lendvault v.1.0"), focusable, {"Разное"}


def expected_entry(person, category):
    focusable = collections.Counter()
    for name in ("Название", "Описание", person, "Телефон", "Дата"):
        focusable["text", name] = 1
    for name in ("OK", "Отменить", "Очистить"):
        focusable["push button", name] = 1
    return ("dialog", f"Новая запись — {category}"), focusable, set()


def expected_about():
    focusable = collections.Counter()
    focusable["push button", "OK"] = 1
    focusable["link", "lendvault.example.org"] = 1
    return ("dialog", "О программе"), focusable, set()


def expected_find():
    focusable = collections.Counter()
    focusable["text", "Найти"] = 1
    focusable["table", "Найденные записи"] = 1
    return ("dialog", "Найти"), focusable, set()


def children(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child


def find_window(role, name, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app.name != APPLICATION:
                continue
            for window in children(app):
                if window.getRoleName() == role and window.name == name:
                    return window
        time.sleep(0.2)
    return None


def walk(node, depth=0):
    yield node, depth
    for child in children(node):
        yield from walk(child, depth + 1)


def describe(node):
    states = node.getState()
    marks = [m for m, s in (("focusable", pyatspi.STATE_FOCUSABLE), ("showing", pyatspi.STATE_SHOWING),
                            ("checked", pyatspi.STATE_CHECKED))
             if states.contains(s)]
    return f"{node.getRoleName()} {node.name!r} {' '.join(marks)}".rstrip()


def check(window_role, window_name, expected, checked):
    """`checked`: the names of the focusable controls that say they are checked."""
    window = find_window(window_role, window_name)
    if window is None:
        names = [f"{w.getRoleName()} {w.name!r}" for a in children(pyatspi.Registry.getDesktop(0))
                 if a.name == APPLICATION for w in children(a)]
        print(f"no {window_role} named {window_name!r}; the program's windows: {names}", file=sys.stderr)
        return 2

    problems = []
    found = collections.Counter()
    found_checked = set()
    for node, _ in walk(window):
        if node is window or not node.getState().contains(pyatspi.STATE_FOCUSABLE):
            continue
        if not node.name.strip():
            problems.append(f"focusable {node.getRoleName()} without a name")
        found[node.getRoleName(), node.name] += 1
        if node.getState().contains(pyatspi.STATE_CHECKED):
            found_checked.add(node.name)
    if found_checked != checked:
        problems.append(f"checked: {sorted(found_checked)}, expected {sorted(checked)}")

    for key in sorted(set(expected) | set(found)):
        if found[key] != expected[key]:
            role, name = key
            problems.append(f"{role} {name!r}: {found[key]} focusable, expected {expected[key]}")

    if problems:
        print(f"{window_role} {window_name!r}:", file=sys.stderr)
        for problem in problems:
            print(f"  {problem}", file=sys.stderr)
        print("its tree:", file=sys.stderr)
        for node, depth in walk(window):
            print("  " + "  " * depth + describe(node), file=sys.stderr)
        return 1
    print(f"{window_role} {window_name!r}: {sum(found.values())} focusable controls, each named, "
          f"with the expected roles")
    return 0


def main(argv):
    if argv[1:2] == ["main"]:
        (role, name), expected, checked = expected_main()
    elif argv[1:2] == ["entry"] and len(argv) == 4:
        (role, name), expected, checked = expected_entry(argv[2], argv[3])
    elif argv[1:2] == ["about"]:
        (role, name), expected, checked = expected_about()
    elif argv[1:2] == ["find"]:
        (role, name), expected, checked = expected_find()
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return check(role, name, expected, checked)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
