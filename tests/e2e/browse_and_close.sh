#!/usr/bin/env bash
# A user starts the program over prepared files, opens Books, clicks the
# second entry, copies its description, and closes the window with the window
# manager's close box. Every file must come back byte for byte.
#   browse_and_close.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
mkdir "$work/expected"

record books.db "Мастер и Маргарита" "Роман, твёрдый переплёт" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
record books.db "War and Peace" "Second volume, paperback" "Smith" "555-0100" "2026-11-30"
record books.db "Словарь" "Англо-русский" "Сидорова" "" ""
record disk.db "Музыка 1" "CD" "Петров" "123" "вчера"
printf 'tail' >>disk.db   # an incomplete record, dropped by the next save
cp books.db "$work/expected/books.db"
head -c 180 disk.db >"$work/expected/disk.db"
empty_where_missing "$work/expected"

start_display
start_program
screenshot "$shots/e2e-start-view.png"

click_at "$win" 401 284          # "Книги"
click_at "$win" 60 45            # the second entry of the list
click_at "$win" 350 34           # the description field
copied=$(copy_focused_text)
[[ "$copied" == "Second volume, paperback" ]] || fail "description field holds '$copied'"
screenshot "$shots/e2e-books-view.png"

close_and_compare_files
echo "browse and close: all seven files as expected"
