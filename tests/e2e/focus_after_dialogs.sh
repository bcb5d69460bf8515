#!/usr/bin/env bash
# Wherever a dialog or a box of the main window closes, by its OK, Escape
# or «Нет», the keyboard focus is back on the control that had it before it
# opened, as a screen reader reads it, at scale 1 and 2; from the shown
# category's list that is the list: Ctrl+C copies its record.
#   focus_after_dialogs.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)

source "$here/atspi.sh"

# The focused controls of the main window, as "role 'name'", outermost
# first and " / " between them: a focused list, then its current entry (an
# entry can still say it is focused once its list has lost the focus, so a
# case looks for the control it expects among them).
focused() {
    atspi_read atspi_focused.py
}

# Device pixels of the logical point (x, y) at scale $3, for a click.
at_scale() {
    awk -v x="$1" -v y="$2" -v s="$3" 'BEGIN { printf "%d %d\n", x * s, y * s }'
}

# Each case opens a dialog or box from the focus the case starts from and
# closes it; the main window is active again after it.
insert_escape() {
    key Insert
    wait_ready "Add5" >/dev/null
    key Escape
    wait_window_gone "Add5"
}

insert_ok() {
    key Insert
    wait_ready "Add5" >/dev/null
    type_text "Новая книга"
    key Return                       # OK, the default button
    wait_window_gone "Add5"
}

edit_escape() {
    key F2
    wait_ready "Изменение записи" >/dev/null
    key Escape
    wait_window_gone "Изменение записи"
}

edit_ok() {
    key F2
    wait_ready "Изменение записи" >/dev/null
    key Return
    wait_window_gone "Изменение записи"
}

delete_no() {
    key Delete
    wait_ready "Подтверждение" >/dev/null
    key Escape                       # No, the escape button
    wait_window_gone "Подтверждение"
}

exit_no() {
    read -r x y < <(at_scale 613 228 "$scale")     # "Выход"
    click_at "$win" "$x" "$y"
    wait_ready "Подтверждение" >/dev/null
    key Tab                          # from Yes to No
    key Return
    wait_window_gone "Подтверждение"
}

about_ok() {
    read -r x y < <(at_scale 620 180 "$scale")     # "О программе..."
    click_at "$win" "$x" "$y"
    wait_ready "About" >/dev/null
    key Return
    wait_window_gone "About"
}

# case | where the user starts: a click on the first entry of Books, or on
# the switch button of Books from another category | what the user does | the focus after it: the
# list the case starts from, or the button the user clicked last
list="list 'Название'"
cases=(
    "insert-escape|entry|insert_escape|$list"
    "insert-ok|entry|insert_ok|$list"
    "edit-escape|entry|edit_escape|$list"
    "edit-ok|entry|edit_ok|$list"
    "delete-no|entry|delete_no|$list"
    "exit-no|entry|exit_no|push button 'Выход'"
    "about-ok|entry|about_ok|push button 'О программе...'"
    "switch-insert-escape|switch|insert_escape|check box 'Книги'"
    "switch-insert-ok|switch|insert_ok|check box 'Книги'"
)

record books.db "Первая книга" "Описание" "Иванов" "111" "01.01.2027"
record books.db "Вторая книга" "" "Петров" "222" "02.02.2027"
E2E_SCREEN=2048x1536 start_display
atspi_enable
for scale in 1 2; do
    export QT_SCALE_FACTOR=$scale
    start_program
    read -r x y < <(at_scale 401 284 "$scale")     # "Книги"
    click_at "$win" "$x" "$y"
    for entry in "${cases[@]}"; do
        IFS='|' read -r name start action expected <<<"$entry"
        # A click on an entry focuses the list, one on a switch button the button.
        if [[ $start == entry ]]; then
            read -r x y < <(at_scale 60 30 "$scale")
        else
            read -r x y < <(at_scale 286 284 "$scale")     # "Диски", then back
            click_at "$win" "$x" "$y"
            read -r x y < <(at_scale 401 284 "$scale")     # "Книги"
        fi
        click_at "$win" "$x" "$y"
        sync_input "$win"
        before=$(focused) || fail "the main window's focus cannot be read"
        [[ $start == switch || $before == *"$list"* ]] ||
            fail "scale $scale, $name: the list of Books is not focused but $before"
        "$action"
        wait_active "$win"
        sync_input "$win"
        after=$(focused) || fail "the main window's focus cannot be read"
        [[ $after == *"$expected"* ]] ||
            fail "scale $scale, $name: the focus is on $after after the dialog, not on $expected"
        if [[ $expected == "$list" ]]; then
            mark_clipboard
            key ctrl+c
            copied=$(read_clipboard)
            [[ -n $copied ]] || fail "scale $scale, $name: Ctrl+C after the dialog copied nothing"
        fi
        echo "scale $scale, $name: the focus came back to $after"
    done
    close_and_expect_exit
done
echo "focus after dialogs: the focus came back to where it was after each dialog and box at scale 1 and 2"
