#!/usr/bin/env bash
# The program is killed with SIGKILL at each step of a deletion: the sync of
# its journal row, the sync of the category's new file, its rename into
# place. strace stops the process on entry to that call and kills it there.
# After every kill the deleted book is in the journal or still in Books,
# never in neither; once the journal's row is synced it is in the journal.
#   crash_during_deletion.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
start_display

# LeakSanitizer cannot work under ptrace; the killed runs never reach their
# exit anyway.
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -o /dev/null -e signal=none)
journal=lendvault-history.csv

# Kill points: "call count what-is-synced-by-then". The deletion's first
# fsync is the journal's, its second the new file's; the rename puts the
# file in place.
steps=("fsync 1 nothing" "fsync 2 journal" "rename 1 journal")
for step in "${steps[@]}"; do
    read -r call when synced <<<"$step"
    rm -rf "$data"
    mkdir "$data"
    cd "$data"
    rm -rf "$work/expected"
    add_and_delete_fixture "$work/expected"
    start_program "${traced[@]}" -e trace="$call" -e inject="$call:signal=SIGKILL:when=$when"
    click_at "$win" 401 284          # "Книги"
    click_at "$win" 60 45            # the second entry, "War and Peace"
    key Delete
    wait_ready "Подтверждение" >/dev/null
    key Return
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 137 ]] || fail "$step: exit status $EXIT_STATUS, expected a kill"

    in_file=no
    in_journal=no
    LC_ALL=C grep -q "War and Peace" books.db && in_file=yes
    [[ -e $journal ]] && grep -q '^[^,]*,удалено,books\.db,War and Peace,' "$journal" && in_journal=yes
    [[ $in_file == yes || $in_journal == yes ]] || fail "$step: the book is neither in books.db nor in the journal"
    [[ $synced == nothing || $in_journal == yes ]] || fail "$step: the journal lacks the book after its sync"
    echo "killed at $call #$when: in books.db $in_file, in the journal $in_journal"
done
echo "crash during deletion: the book kept in its file or the journal at every kill point"
