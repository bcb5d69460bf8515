#!/usr/bin/env bash
# The program as a screen reader meets it: on a private session bus with the
# accessibility bus turned on (as a screen reader turns it on), the main
# window, the entry dialog of Borrowed and the About box are read through
# AT-SPI, and so is Find; every control that takes the focus must be named,
# with its role, and typing in Find announces no focus it did not move.
#   accessibility.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of its own, so that nothing of the machine's desktop answers.
if [[ -z ${LENDVAULT_OWN_SESSION_BUS:-} ]]; then
    LENDVAULT_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

source "$here/x11.sh"
source "$here/records.sh"
e2e_begin "$@"

# The Debian Python that python3-pyatspi is installed for, whatever else is
# first on PATH.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
"$python" -c 'import pyatspi' || fail "pyatspi cannot be imported by $python"
# The reader's own registration with the accessibility bus can time out on a
# loaded machine while the registry is still busy with the program's tree;
# that reader aborts before it reads anything, and a second reader is let in.
# Any other failure, and a third timeout, fail the test.
tree() {
    local attempt log=$work/atspi.log
    for attempt in 1 2 3; do
        if "$python" "$here/atspi_tree.py" "$@" 2>"$log"; then
            cat "$log" >&2
            return 0
        fi
        cat "$log" >&2
        grep -q "Couldn't connect to accessibility bus" "$log" || break
        echo "accessibility: the reader could not register with the bus (attempt $attempt)" >&2
    done
    fail "accessibility tree: $*"
}

start_display
# What a screen reader does at its start; Qt's bridge follows this switch.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
    >/dev/null || fail "cannot turn the accessibility bus on"

start_program
# A category's controls are made when it is first shown: every category is
# shown once, as a user finding their way around does, before the window's
# tree is read.
for place in "286 284" "629 284" "342 284" "401 284" "474 284" "550 284" "616 124"; do
    click_at "$win" $place       # the seven switch buttons, Disks to Miscellaneous
done
sync_input "$win"
tree main

click_at "$win" 629 284          # "Взять в долг"
click_at "$win" 621 32           # "Добавить"
wait_ready "Add2" >/dev/null
tree entry "Взято у" "Взять в долг"
key Escape
wait_window_gone "Add2"
wait_active "$win"

key ctrl+f
wait_ready "Найти" >/dev/null
tree find
key Escape
wait_window_gone "Найти"
wait_active "$win"

click_at "$win" 620 180          # "О программе..."
wait_ready "About" >/dev/null
tree about
key Return
wait_window_gone "About"
win=$(wait_window "Lendvault v.1.0")

close_and_expect_exit

# Records for Find to list, each letter typed narrowing the matches (4, 3,
# 2, 1, none) and each one erased widening them again (1, 2, 3). The trees
# above are read with the lists empty: their entries are focusable too.
record books.db "alpha" "" "" "" ""
record books.db "alps" "" "" "" ""
record diff.db "all" "" "" "" ""
record video.db "beta" "" "" "" ""
start_program
key ctrl+f
wait_ready "Найти" >/dev/null
"$python" "$here/atspi_focus.py" a l p h z BackSpace BackSpace BackSpace || fail "Find announced a focus it did not move"
key Escape
wait_window_gone "Найти"
wait_active "$win"
close_and_expect_exit
echo "accessibility: main window, entry dialog, Find and About box named and in role; typing in Find announced no results cell"
