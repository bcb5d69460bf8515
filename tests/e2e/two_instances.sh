#!/usr/bin/env bash
# One program per register: a second start in a folder whose register is
# open brings the first one's window back from the task bar, says so,
# writes nothing and ends; the first's changes survive. After
# the first is killed, a new start opens at once: the lock died with it, and
# the socket it left in the runtime folder does not keep a later start from
# bringing the new window forward.
#   two_instances.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
# The user's own runtime folder, where the window listens for a second start.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

start_display

# Files the first instance's close changes (partial tails cut, missing
# files created), so that any write of the second would show.
prepare_changed_files "$data" "$work/old" "$work/new"

# Names, inodes, sizes and times: any write shows.
folder_state() {
    (cd "$data" && find . -mindepth 1 -printf '%P %i %s %T@\n' | sort)
}

"$program" &
first=$!
E2E_PIDS+=("$first")
first_win=$(wait_window "Lendvault v.1.0" 60 "$first")
before=$(folder_state)

viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}
not_viewable() {
    ! viewable "$1"
}
# A second start while WIN is minimised: it brings WIN back, says the
# register is open, opens no window of its own, writes nothing and ends
# with a failure status.
second_start_brings_back() {
    local win=$1 second box text
    check_display
    xdotool windowminimize "$win"
    wait_for "the first window minimised" not_viewable "$win"
    "$program" &
    second=$!
    E2E_PIDS+=("$second")
    wait_for "the first window brought back by the second start" viewable "$win"
    box=$(wait_ready "Lendvault" 60 "$second")
    screenshot "$shots/e2e-second-instance.png"
    text=$(message_text "$box")
    grep -qF "уже открыт" <<<"$text" || fail "the second start's box says: $text"
    xdotool search --all --onlyvisible --pid "$second" --name '^Lendvault v\.1\.0$' >/dev/null 2>&1 \
        && fail "the second start opened a main window"
    key Return
    wait_exit "$second" 30
    [[ $EXIT_STATUS -ne 0 ]] || fail "the second start ended with status 0"
    [[ "$(folder_state)" == "$before" ]] || fail "the second start wrote into the folder"
}
second_start_brings_back "$first_win"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"

close_window "$first_win"
app=$first
wait_exit "$first" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "first instance: exit status $EXIT_STATUS"
expect_files "$data" "$work/new" "after the first instance's close"
expect_no_temporaries "$data"
echo "second start refused, the first's changes kept"

# SIGKILL of the holder: the next start opens normally at once.
"$program" &
killed=$!
E2E_PIDS+=("$killed")
wait_window "Lendvault v.1.0" 60 "$killed" >/dev/null
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
[[ -n $(find "$XDG_RUNTIME_DIR" -type s) ]] || fail "the killed run left no socket in the runtime folder"
"$program" &
app=$!
E2E_PIDS+=("$app")
win=$(wait_window "Lendvault v.1.0" 60 "$app")
expect_no_window "Lendvault" 1
before=$(folder_state)
second_start_brings_back "$win"
close_window "$win"
wait_exit "$app" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "start after a SIGKILL: exit status $EXIT_STATUS"
expect_files "$data" "$work/new" "after the start that followed a SIGKILL"
[[ -z $(find "$XDG_RUNTIME_DIR" -mindepth 1) ]] || fail "the runtime folder keeps $(ls "$XDG_RUNTIME_DIR")"
echo "after a SIGKILL of the first, a new start opens at once and a later one brings it forward"
