#!/usr/bin/env bash
# Other programs cut one category file and rewrite another in place while
# the program shows them: it goes on running, browsing shows the records it
# started with, and closing leaves both files as the other programs made them.
#   changed_in_place.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
big "$data/disk.db" 100000 0 random
big "$data/books.db" 20000 0 random

start_display
start_program

# Each change waits until the program has let the file go; a program that
# held on to it would keep these waiting for the system's whole lease time.
timeout 30 dd if=/dev/null of="$data/disk.db" bs=180 seek=10 status=none || fail "the cut of disk.db did not go through"
timeout 30 dd if=/dev/urandom of="$data/books.db" bs=180 count=20000 conv=notrunc status=none ||
    fail "the rewrite of books.db did not go through"
cp "$data/disk.db" "$data/books.db" "$work/"
kill -0 "$app" 2>/dev/null || fail "the program ended when its files were changed"

expect_first_and_last_shown
screenshot "$shots/e2e-changed-in-place.png"

close_window "$win"
wait_exit "$app" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
cmp -s "$work/disk.db" "$data/disk.db" || fail "disk.db was written over"
cmp -s "$work/books.db" "$data/books.db" || fail "books.db was written over"
expect_no_temporaries "$data"
