#!/usr/bin/env bash
# A user opens «Кто что взял» with Ctrl+L, sorts it by days with a click on
# the column's header and goes to the first thing with Enter; opens it again,
# switches to the people, chooses the person out longest and goes to their
# second thing. The main window must show each record chosen, and the close
# leave every file as it was.
#   loans.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
mkdir "$work/expected"

ago() {
    date -d "$1 days ago" +%d.%m.%Y
}
record disk.db "Сталкер" "Фильм, два диска" "Петров" "111" "$(ago 5)"
record disk.db "Солярис" "Фильм Тарковского" "петров " "" "$(ago 50)"
record books.db "Азбука" "Для детей" "Иванов" "222" "$(ago 20)"
record diff.db "Дрель" "Ударная" "Сидоров" "" "до $(ago 2)"
cp disk.db books.db diff.db "$work/expected/"
empty_where_missing "$work/expected"

start_display
start_program

# shown_description: the Description of the record the main window shows.
shown_description() {
    wait_active "$win"
    click_at "$win" 350 34
    copy_focused_text
}

key ctrl+l
loans=$(wait_ready "Кто что взял")
screenshot "$shots/e2e-loans.png"
# The header of «Дней», the seventh column: out shortest first after a click.
click_at "$loans" 820 55
sleep 0.5
screenshot "$shots/e2e-loans-by-days.png"
key Return
wait_window_gone "Кто что взял"
shown=$(shown_description)
[[ $shown == "Фильм, два диска" ]] || fail "sorted by days, Enter showed '$shown', not Сталкер"

key ctrl+l
loans=$(wait_ready "Кто что взял")
key Tab space                    # «По людям»
key shift+Tab                    # back in the text field
screenshot "$shots/e2e-loans-people.png"
key Return                       # Петров: two things, one out fifty days
sleep 0.5
screenshot "$shots/e2e-loans-person.png"
key Down Return                  # the second of them, still by days
wait_window_gone "Кто что взял"
shown=$(shown_description)
[[ $shown == "Фильм Тарковского" ]] || fail "the person's second thing showed '$shown', not Солярис"

close_and_compare_files
echo "loans: Ctrl+L, a sort by days, a person and their thing, each shown in the main window; the files untouched"
