#!/usr/bin/env bash
# Another program writes a category file that the program shows from a view
# of it, at the edges of the system's lease: the program stopped past the
# system's lease-break time, its lease signal blocked by what started it, no
# memory left when the break comes, file systems whose writes can go around
# the program's lease (an overlay's layer, a FUSE mount's source folder), a
# sparse file of gigabytes. The program never ends with a fault, never keeps
# the writer waiting out the lease-break time, and never writes over what the
# writer left.
#   lease_edges.sh PROGRAM SCREENSHOT_DIR CASE
#   CASE: stopped_cut | stopped_rewrite | blocked_signal | no_memory | too_large | overlay | fuse |
#         sparse_2gib
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
case=$3

skip() {
    echo "skipped: $*"
    exit 77
}

BREAK_TIME_SETTING=/proc/sys/fs/lease-break-time
break_time=$(cat "$BREAK_TIME_SETTING")
restore_break_time=
mounted=()
# The program and its display first, then what this test mounted and the
# machine's lease-break time, then the work folder.
trap 'e2e_cleanup; leave_machine_as_found; rm -rf "$work"' EXIT

leave_machine_as_found() {
    local m
    for m in "${mounted[@]}"; do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    mounted=()
    [[ -z $restore_break_time ]] || echo "$restore_break_time" >"$BREAK_TIME_SETTING"
    restore_break_time=
}

# The lease-break time is the machine's: lowered only while this test's
# writer waits it out.
lower_break_time() {
    restore_break_time=$break_time
    echo "$1" >"$BREAK_TIME_SETTING"
}

# A program that answers the break lets a writer through at once; one that
# keeps its lease makes it wait the lease-break time (45 s unless lowered).
# This gives up long before that.
WRITER_LIMIT=10

# Cut to 10 records. (truncate(1) opens without waiting for a lease at all.)
cut_file() {
    timeout "${2:-$WRITER_LIMIT}" dd if=/dev/null of="$1" bs=180 seek=10 status=none ||
        fail "the cut of $1 did not go through"
}

rewrite_file() {
    timeout "${2:-$WRITER_LIMIT}" dd if=/dev/urandom of="$1" bs=180 count=20000 conv=notrunc status=none ||
        fail "the rewrite of $1 did not go through"
}

# Fails unless process $app maps category file $1 of folder $2 (does when
# $3 is "viewed", does not when it is "read").
expect_mapped() {
    local file=$2/$1
    if [[ $3 == viewed ]]; then
        grep -qF " $file" "/proc/$app/maps" || fail "$1 is not viewed"
    else
        ! grep -qF "/$1" "/proc/$app/maps" || fail "$1 is viewed: $(grep -F "/$1" "/proc/$app/maps")"
    fi
}

# Shows the last record of Disks, which may lie past a cut, and of Books.
browse_to_ends() {
    local x
    for x in 286 401; do
        click_at "$win" "$x" 284
        click_at "$win" 60 30
        key End
        sync_input "$win"
    done
    kill -0 "$app" 2>/dev/null || fail "the program ended while browsing the changed files"
}

# Closes the window: exit status 0, and the files in folder $1 (the data
# folder unless given) are still what the writers left, kept in $work/left.
close_and_expect_left() {
    local dir=${1:-$data} f
    close_window "$win"
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
    for f in "$work"/left/*; do
        cmp -s "$f" "$dir/${f##*/}" || fail "${f##*/} was written over"
    done
}

# Deletes the first record of Disks: the file changed under the program, so
# the program asks first; "Перечитать файл" (the default) leaves the file
# as it is and gives the deletion up.
delete_asks_first() {
    local box text
    click_at "$win" 286 284          # "Диски"
    click_at "$win" 60 30
    click_at "$win" 621 56           # "Удалить"
    wait_ready "Подтверждение" >/dev/null
    key Return
    wait_window_gone "Подтверждение"
    box=$(wait_ready "Lendvault")
    text=$(message_text "$box")
    grep -qF "Файл «disk.db» изменён на диске" <<<"$text" || fail "the deletion was not asked about: $text"
    key Return
    wait_window_gone "Lendvault"
    wait_active "$win"
}

keep_left() {
    mkdir -p "$work/left"
    cp "$@" "$work/left/"
}

# Counted from the page tables: the counters in status lag behind.
rss_kib() {
    awk '/^Rss:/ {print $2}' "/proc/$app/smaps_rollup"
}

case $case in
stopped_cut | stopped_rewrite)
    [[ $(id -u) -eq 0 ]] || skip "lowering the lease-break time ($break_time s) for the stopped program needs root"
    big "$data/disk.db" 100000 0 random
    big "$data/books.db" 20000 0 random
    start_display
    start_program
    expect_mapped disk.db "$data" viewed
    lower_break_time 2
    kill -STOP "$app"
    # The writer waits out the lease-break time, then the system lets it
    # write while the program still sleeps. The rewrite keeps the file's
    # size and modification time, as `rsync --inplace -t` does.
    if [[ $case == stopped_cut ]]; then
        cut_file "$data/disk.db" 60
    else
        touch -r "$data/disk.db" "$work/times"
        timeout 60 dd if=/dev/urandom of="$data/disk.db" bs=180 count=100000 conv=notrunc status=none ||
            fail "the rewrite of disk.db did not go through"
        touch -r "$work/times" "$data/disk.db"
    fi
    leave_machine_as_found
    keep_left "$data/disk.db" "$data/books.db"
    kill -CONT "$app"
    browse_to_ends
    delete_asks_first
    close_and_expect_left
    ;;
blocked_signal)
    big "$data/disk.db" 100000 0 random
    big "$data/books.db" 20000 0 random
    start_display
    # What starts the program blocks the lease signal; a mask is inherited
    # through exec.
    start_program python3 -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGIO})
os.execv(sys.argv[1], sys.argv[1:])'
    expect_mapped disk.db "$data" viewed
    ((break_time > WRITER_LIMIT)) || echo "note: the lease-break time is $break_time s; a writer kept waiting would not show"
    rewrite_file "$data/disk.db"
    cut_file "$data/books.db"
    keep_left "$data/disk.db" "$data/books.db"
    kill -0 "$app" 2>/dev/null || fail "the program ended when its files were changed"
    browse_to_ends
    close_and_expect_left
    ;;
no_memory)
    gib=$(( 1 << 30 ))
    big "$data/disk.db" $(( gib / 180 )) 0 sparse
    big "$data/books.db" 20000 0 random
    start_display
    E2E_LIMIT=120 start_program
    expect_mapped disk.db "$data" viewed
    # The address space the program has now and 512 MiB more, for what
    # browsing and the clipboard take (a tighter limit fails them now and
    # then): half what a copy of disk.db would need, were its room not
    # already taken.
    vm=$(awk '/^VmSize:/ {print $2}' "/proc/$app/status")
    prlimit --pid "$app" --as=$(( (vm + 512 * 1024) * 1024 )) || skip "the address space of the program cannot be limited here"
    rewrite_file "$data/disk.db"
    keep_left "$data/disk.db"
    kill -0 "$app" 2>/dev/null || fail "the program ended when disk.db was changed"
    expect_first_and_last_shown
    close_and_expect_left
    ;;
too_large)
    # The sanitizers' shadow memory takes more address space than any limit
    # that would leave the program its own.
    ! ldd "$program" | grep -q libasan || skip "an address-space limit cannot be set under AddressSanitizer"
    start_display
    # The address space the program takes over an empty register, and
    # 256 MiB more: far too little for a category of 1 GiB.
    start_program
    peak=$(awk '/^VmPeak:/ {print $2}' "/proc/$app/status")
    close_window "$win"
    wait_exit "$app"
    rm -f "$data"/*.db
    gib=$(( 1 << 30 ))
    big "$data/books.db" $(( gib / 180 )) 0 sparse
    keep_left "$data/books.db"
    start_program prlimit --as=$(( (peak + 256 * 1024) * 1024 ))
    box=$(wait_ready "Lendvault")
    text=$(message_text "$box")
    grep -qF "«books.db» — не хватает памяти" <<<"$text" || fail "the start-up box does not say books.db is too large: $text"
    key Return
    wait_window_gone "Lendvault"
    close_and_expect_left
    ;;
overlay)
    [[ $(id -u) -eq 0 ]] || skip "mounting an overlay needs root"
    mkdir "$work/lower" "$work/upper" "$work/overlay-work" "$work/merged"
    big "$work/upper/disk.db" 100000 0 random
    big "$work/lower/books.db" 20000 0 random
    error=$(mount -t overlay overlay -o "lowerdir=$work/lower,upperdir=$work/upper,workdir=$work/overlay-work" \
        "$work/merged" 2>&1) || skip "no overlay can be mounted here: $error"
    mounted+=("$work/merged")
    data=$work/merged
    start_display
    start_program
    expect_mapped disk.db "$data" read
    expect_mapped books.db "$data" read
    # Written around the overlay, in its layers: the overlay breaks no lease.
    cut_file "$work/upper/disk.db"
    rewrite_file "$work/lower/books.db"
    keep_left "$work/upper/disk.db" "$work/lower/books.db"
    expect_first_and_last_shown
    close_window "$win"
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
    cmp -s "$work/left/disk.db" "$work/upper/disk.db" || fail "disk.db was written over"
    cmp -s "$work/left/books.db" "$data/books.db" || fail "books.db was written over"
    ;;
fuse)
    command -v bindfs >/dev/null || skip "bindfs is not installed"
    [[ -c /dev/fuse ]] || skip "this machine has no /dev/fuse"
    mkdir "$work/source" "$work/mount"
    big "$work/source/disk.db" 100000 0 random
    big "$work/source/books.db" 20000 0 random
    error=$(bindfs "$work/source" "$work/mount" 2>&1) || skip "no FUSE file system can be mounted here: $error"
    mounted+=("$work/mount")
    data=$work/mount
    start_display
    start_program
    expect_mapped disk.db "$data" read
    # Written in the source folder: the FUSE daemon's lease is not asked.
    cut_file "$work/source/disk.db"
    rewrite_file "$work/source/books.db"
    keep_left "$work/source/disk.db" "$work/source/books.db"
    expect_first_and_last_shown
    close_and_expect_left "$work/source"
    ;;
sparse_2gib)
    gib2=$(( 2 << 30 ))
    big "$data/disk.db" 100000 0 random
    big "$data/books.db" $(( gib2 / 180 )) $(( gib2 % 180 )) sparse
    start_display
    E2E_LIMIT=120 start_program
    expect_mapped books.db "$data" viewed
    before=$(rss_kib)
    started=${EPOCHREALTIME/./}
    timeout 60 sh -c 'printf x >>"$1"' sh "$data/books.db" || fail "the append to books.db did not go through"
    waited=$(( ${EPOCHREALTIME/./} - started ))
    after=$(rss_kib)
    keep_left "$data/books.db"
    echo "one-byte append to a 2 GiB sparse books.db: went through in $(( waited / 1000 )) ms; program RSS ${before} KiB before, ${after} KiB after"
    # Its copy holds the file's few written bytes: its holes take no memory.
    (( after - before < 256 * 1024 )) || fail "the copy of books.db took $(( (after - before) / 1024 )) MiB"
    expect_first_and_last_shown
    close_and_expect_left
    ;;
*)
    fail "unknown case $case"
    ;;
esac
