#!/usr/bin/env bash
# What "Удалить" removes is the record the user sees: a right click on
# another entry selects and shows it before its menu opens, and after an
# addition the new entry is the highlighted one.
#   selection.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
mkdir "$work/expected"

first=("Master" "First description" "Ivanov" "111" "01.01.2026")
second=("War and Peace" "Second description" "Smith" "222" "02.02.2026")
third=("Dictionary" "Third description" "Sidorova" "333" "03.03.2026")
typed=("Quiet Don" "Four volumes" "Sholokhova" "444" "10.03.2026")
record books.db "${first[@]}"
record books.db "${second[@]}"
record books.db "${third[@]}"
record "$work/expected/books.db" "${first[@]}"
record "$work/expected/books.db" "${second[@]}"
empty_where_missing "$work/expected"

# The Description field's text, copied as a user would.
shown_description() {
    click_at "$win" 350 34
    copy_focused_text
}

# "Удалить", answered Yes with Enter.
delete_shown() {
    click_at "$win" 621 56
    wait_ready "Подтверждение" >/dev/null
    key Return
    wait_window_gone "Подтверждение"
    wait_active "$win"
}

start_display
start_program

click_at "$win" 401 284                      # "Книги"
click_at "$win" 60 32                        # the first entry
check_display
xdotool mousemove --window "$win" 60 58 click 3   # a right click on the third
wait_for "the entry's menu" popup_shown "$app"
screenshot "$shots/e2e-right-click.png"
key Escape
wait_for "the entry's menu to close" no_popup_shown "$app"
got=$(shown_description)
[[ "$got" == "${third[1]}" ]] || fail "after the right click the details show '$got'"
delete_shown
# At once in the file: the third record went, the one shown.
cmp -s books.db "$work/expected/books.db" || fail "the right click did not choose what was deleted"

add_typed
screenshot "$shots/e2e-after-addition.png"
got=$(shown_description)
[[ "$got" == "${typed[1]}" ]] || fail "after the addition the details show '$got'"
# The added record is the highlighted one: deleting now removes it.
delete_shown

close_and_compare_files
echo "selection: a right click chose what was deleted, the addition was selected and deleting removed it"
