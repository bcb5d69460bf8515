#!/usr/bin/env bash
# A user deletes a book with Delete and Enter, then takes the deletion back
# with Ctrl+Z: Books is at once byte for byte what it was, the book is
# selected and shown again; Ctrl+Y deletes it again and a second Ctrl+Z
# brings it back, and the close leaves the files as they were.
#   undo.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
add_and_delete_fixture "$work/deleted"
mkdir -p "$work/expected"
cp books.db disk.db "$work/expected/"
empty_where_missing "$work/expected"
record "$work/books-deleted.db" "${first[@]}"
record "$work/books-deleted.db" "${third[@]}"

start_display
start_program

books_is() {
    cmp -s "$1" "$data/books.db"
}

click_at "$win" 401 284          # "Книги"
click_at "$win" 60 45            # the second entry, "War and Peace"
key Delete
wait_ready "Подтверждение" >/dev/null
key Return                       # Yes, the default button
wait_window_gone "Подтверждение"
wait_active "$win"
wait_for "Books without the deleted record" books_is "$work/books-deleted.db"

key ctrl+z
wait_for "Books as it was before the deletion" books_is "$work/expected/books.db"
# The book that came back is the one shown.
click_at "$win" 350 34
copied=$(copy_focused_text)
[[ "$copied" == "${second[1]}" ]] || fail "description field holds '$copied' after the undo"

click_at "$win" 60 45
key ctrl+y
wait_for "Books with the record deleted again" books_is "$work/books-deleted.db"
key ctrl+z
wait_for "Books as it was, once more" books_is "$work/expected/books.db"

close_and_compare_files
echo "undo: the deletion taken back, the files as they were"
