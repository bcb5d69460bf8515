#!/usr/bin/env bash
# A user opens Books, edits a record by double-clicking its entry (a new
# name and phone, the other texts left as they were), then finds a record of
# Video with Ctrl+F by part of a word typed with е for ё, and goes to it with
# Enter, where Ctrl+C copies the record found. The edit must be in books.db
# as soon as OK is pressed, and at the close all seven files must hold
# exactly what was expected.
#   edit_and_find.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
mkdir "$work/expected"

first=("Мастер и Маргарита" "Роман, твёрдый переплёт" "Иванов Пётр" "+7 495 1234567" "01.12.2026")
second=("War and Peace" "Second volume, paperback" "Smith" "555-0100" "2026-11-30")
edited=("Мастер и Маргарита, 2 т." "${first[1]}" "${first[2]}" "+7 812 7654321" "${first[4]}")
tape=("Кассета" "Концерт" "Петров" "1" "")
found=("Фильм о ёжике" "Мультфильм, VHS" "Семёнова" "2" "03.03.2026")

record books.db "${first[@]}"
record books.db "${second[@]}"
record video.db "${tape[@]}"
record video.db "${found[@]}"
record "$work/expected/books.db" "${edited[@]}"
record "$work/expected/books.db" "${second[@]}"
cp video.db "$work/expected/video.db"
empty_where_missing "$work/expected"

start_display
start_program

click_at "$win" 401 284          # "Книги"
check_display
xdotool mousemove --window "$win" 60 32 click --repeat 2 --delay 80 1   # the first entry
dialog=$(wait_ready "Изменение записи")
copied=$(copy_focused_text)
[[ "$copied" == "${first[0]}" ]] || fail "the dialog's name box holds '$copied'"
type_text "${edited[0]}"
key Tab Tab Tab
type_text "${edited[3]}"
screenshot "$shots/e2e-edit-dialog.png"
key Return                       # OK, the default button
wait_window_gone "Изменение записи"
wait_active "$win"
# In the file as soon as the dialog closed.
cmp "$work/expected/books.db" books.db || fail "books.db does not hold the edit after OK"

click_at "$win" 350 34           # the details show the edited record
copied=$(copy_focused_text)
[[ "$copied" == "${edited[1]}" ]] || fail "description field holds '$copied' after editing"

key ctrl+f
find=$(wait_ready "Найти")
type_text "ежик"                 # part of a word, е for ё
screenshot "$shots/e2e-find.png"
key Return                       # the first match, shown in the main window
wait_window_gone "Найти"
wait_active "$win"
# The focus is in the list of the record shown: Ctrl+C copies that record.
mark_clipboard
key ctrl+c
copied=$(read_clipboard)
line=$(IFS=$'\t'; echo "${found[*]}")
[[ "$copied" == "$line" ]] || fail "Ctrl+C after finding copied '$copied', not the record found"
click_at "$win" 350 34
copied=$(copy_focused_text)
[[ "$copied" == "${found[1]}" ]] || fail "description field holds '$copied' after finding"

close_and_compare_files
echo "edit and find: the edit was in books.db at once, Find showed the record, all seven files as expected"
