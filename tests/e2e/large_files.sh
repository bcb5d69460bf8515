#!/usr/bin/env bash
# Large and hostile category files: the program starts over them, shows their
# first and last records, and writes back exactly the whole records, with a
# peak memory in proportion to the data.
#   large_files.sh PROGRAM SCREENSHOT_DIR [large]
# By default Disks holds 100,000 records and a partial tail; with "large" it
# holds 10^6 records and a partial tail (180 x 10^6 + 179 bytes) and Books
# is a 1 GiB file of records. The other files are random bytes.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
size=${3:-default}
if [[ $size == large && "${LENDVAULT_TEST_LARGE:-}" != 1 ]]; then
    echo "skipped: set LENDVAULT_TEST_LARGE=1 to run the 1 GiB case"
    exit 77
fi

if [[ $size == large ]]; then
    big "$data/disk.db" 1000000 179 random
    gib=$(( 1 << 30 ))
    big "$data/books.db" $(( gib / 180 )) $(( gib % 180 )) sparse
    [[ $(stat -c %s "$data/books.db") -eq $gib ]] || fail "books.db is not 1 GiB"
else
    big "$data/disk.db" 100000 179 random
    big "$data/books.db" 20000 100 sparse
fi
head -c 1 /dev/urandom >"$data/dolg.db"
head -c 12345 /dev/urandom >"$data/video.db"
head -c $(( 180 * 50 + 77 )) /dev/urandom >"$data/diskets.db"
head -c 179 /dev/urandom >"$data/kasets.db"
head -c $(( 180 * 3 )) /dev/urandom >"$data/diff.db"

mkdir "$work/expected"
total=0
for f in "${CATEGORY_FILES[@]}"; do
    length=$(stat -c %s "$data/$f")
    head -c $(( length / 180 * 180 )) "$data/$f" >"$work/expected/$f"
    total=$(( total + length / 180 * 180 ))
done

start_display
E2E_LIMIT=240 start_program /usr/bin/time -v -o "$work/time"

expect_first_and_last_shown
screenshot "$shots/e2e-large-$size.png"

close_window "$win"
wait_exit "$app" 300
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
expect_files "$data" "$work/expected" "$size files"
expect_no_temporaries "$data"

rss_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
echo "large files ($size): $(( total / 1048576 )) MiB of records, peak RSS $(( rss_kib / 1024 )) MiB"
# A copy per record beyond the records themselves (a list item each, a
# second buffer) would pass this; what it catches is memory that grows
# faster than the data.
(( rss_kib * 1024 <= total * 3 + 400 * 1024 * 1024 )) || fail "peak RSS ${rss_kib} KiB for $total bytes"
