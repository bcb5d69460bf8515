#!/usr/bin/env bash
# The window has no maximise button; when the window manager is asked to
# maximise it anyway (as its menu or a double click on the title would), the
# window comes back at once to its designed outer size, 692 x 340, where it
# stood. Minimised,
# it is listed by the application's name.
#   no_maximise.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"

e2e_begin "$@"

# outer WINDOW size|place: the outer size of the window (its client area and
# the frame the window manager puts around it), or the place of its frame.
outer() {
    local extents left right top bottom
    eval "$(xdotool getwindowgeometry --shell "$1")"
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"$extents"
    case $2 in
    size) echo "$((WIDTH + left + right))x$((HEIGHT + top + bottom))" ;;
    place) echo "$((X - left)),$((Y - top))" ;;
    esac
}

# wait_outer WINDOW size|place EXPECTED: waits up to 5 seconds for it.
wait_outer() {
    local i got
    for i in $(seq 50); do
        got=$(outer "$1" "$2")
        [[ "$got" == "$3" ]] && return 0
        sleep 0.1
    done
    fail "window's $2 is $got, not $3"
}

start_display
start_program
wait_outer "$win" size 692x340
# Where it stands before any maximise: the designed place. xdotool reports
# the place of the window it is given with an offset of the frame's own, so
# the places are compared with each other.
designed_place=$(outer "$win" place)
icon_name=$(xprop -id "$win" _NET_WM_ICON_NAME)
[[ "$icon_name" == '_NET_WM_ICON_NAME(UTF8_STRING) = "Lendvault"' ]] || fail "icon name: $icon_name"

# Twice: the window must stay un-maximisable after it came back once.
for attempt in 1 2; do
    wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
    sleep 0.5
    wait_outer "$win" size 692x340
    wait_outer "$win" place "$designed_place"
    state=$(xprop -id "$win" _NET_WM_STATE)
    [[ "$state" != *MAXIMIZED* ]] || fail "still maximised (attempt $attempt): $state"
done
screenshot "$shots/e2e-after-maximise.png"

# Moved by the user, it comes back where the user put it.
wmctrl -i -r "$win" -e 0,300,250,-1,-1
sleep 0.5
moved_place=$(outer "$win" place)
[[ "$moved_place" != "$designed_place" ]] || fail "the window did not move"
wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
sleep 0.5
wait_outer "$win" size 692x340
wait_outer "$win" place "$moved_place"

# Dragging the frame still resizes it.
wmctrl -i -r "$win" -e 0,-1,-1,800,400
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
[[ $WIDTH -eq 800 && $HEIGHT -eq 400 ]] || fail "resizing gave ${WIDTH}x${HEIGHT}"

close_and_expect_exit
echo "no maximise: the window came back to 692x340 each time"
