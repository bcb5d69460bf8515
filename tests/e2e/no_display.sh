#!/usr/bin/env bash
# Without a display to show the window on, whether none is named or the one
# named cannot be reached, the program says so plainly and ends with status
# 1: no abort, no core, nothing written.
#   no_display.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"

e2e_begin "$@"

# A display number no server on this machine answers to.
free=200
while [[ -e /tmp/.X11-unix/X$free || -e /tmp/.X$free-lock ]]; do
    free=$((free + 1))
done

for named in "" ":$free"; do
    status=0
    if [[ -n $named ]]; then
        display=(DISPLAY="$named")
    else
        display=(-u DISPLAY)
    fi
    err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${display[@]}" "$program" 2>&1 >/dev/null) || status=$?
    [[ $status -eq 1 ]] || fail "DISPLAY='$named': exit status $status: $err"
    grep -q "^lendvault: no display to show the window on" <<<"$err" || fail "DISPLAY='$named' says: $err"
    grep -qi "abort\|plugin" <<<"$err" && fail "DISPLAY='$named' says: $err"
    [[ -z "$(ls -A "$data")" ]] || fail "DISPLAY='$named': files written: $(ls -A "$data")"
    echo "DISPLAY='$named': $err"
done
