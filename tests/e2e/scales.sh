#!/usr/bin/env bash
# The forms at each screen scale keep their designed proportions: the main
# window's client area is what the designed outer size leaves inside the
# window manager's frame at the design resolution, and the entry dialog and
# the About box have their designed client sizes, all in logical pixels,
# however thick the frame is drawn.
#   scales.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"

e2e_begin "$@"

# The window's client size in device pixels, into WIDTH and HEIGHT.
read_size() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
}

# expect_client WINDOW SCALE WIDTH HEIGHT [SLACK]: fails unless the client
# area of WINDOW is WIDTH x HEIGHT logical pixels at SCALE, to within SLACK
# logical pixels (a frame line of one device pixel has no exact logical
# thickness at a fractional or double scale).
expect_client() {
    local id=$1 scale=$2 width=$3 height=$4 slack=${5:-0}
    read_size "$id"
    awk -v w="$WIDTH" -v h="$HEIGHT" -v s="$scale" -v ew="$width" -v eh="$height" -v slack="$slack" '
        function off(device, logical) { d = device / s - logical; return d < 0 ? -d : d }
        BEGIN { exit !(off(w, ew) <= slack + 0.5 / s + 1e-6 && off(h, eh) <= slack + 0.5 / s + 1e-6) }' ||
        fail "at scale $scale window $id is ${WIDTH}x${HEIGHT} device pixels, not ${width}x${height} logical ones ×$scale (±$slack)"
}

# Device pixels of the logical point (x, y) at scale $3, for a click.
at_scale() {
    awk -v x="$1" -v y="$2" -v s="$3" 'BEGIN { printf "%d %d\n", x * s, y * s }'
}

# The window at its designed place, twice the size, fits.
E2E_SCREEN=2048x1536 start_display
for scale in 1 1.25 1.5 2; do
    export QT_SCALE_FACTOR=$scale
    start_program
    # The window manager's frame in its own pixels: left, right, top, bottom.
    extents=$(xprop -id "$win" -notype _NET_FRAME_EXTENTS)
    IFS=', ' read -r left right top bottom <<<"${extents#*= }"
    [[ -n $bottom ]] || fail "no frame extents on window $win: $extents"
    expect_client "$win" "$scale" $((692 - left - right)) $((340 - top - bottom)) 2

    read -r x y < <(at_scale 401 284 "$scale")     # "Книги"
    click_at "$win" "$x" "$y"
    key Insert
    dialog=$(wait_ready "Add5")
    expect_client "$dialog" "$scale" 285 230
    key Escape
    wait_window_gone "Add5"
    wait_active "$win"

    read -r x y < <(at_scale 620 180 "$scale")     # "О программе..."
    click_at "$win" "$x" "$y"
    about=$(wait_ready "About")
    expect_client "$about" "$scale" 277 192
    key Return
    wait_window_gone "About"
    win=$(wait_ready "Lendvault v.1.0")

    close_and_expect_exit
done
echo "scales: the main window, the entry dialog and the About box kept their proportions at 1, 1.25, 1.5 and 2"
