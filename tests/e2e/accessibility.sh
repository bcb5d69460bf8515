#!/usr/bin/env bash
# The program as a screen reader meets it: on a private session bus with the
# accessibility bus turned on (as a screen reader turns it on), the main
# window, the entry dialog of Borrowed and the About box are read through
# AT-SPI, and so is Find; every control that takes the focus must be named,
# with its role, and typing in Find announces no focus it did not move.
#   accessibility.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)

source "$here/atspi.sh"

tree() {
    atspi_read atspi_tree.py "$@"
}

start_display
atspi_enable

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
