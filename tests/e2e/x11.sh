# Shared helpers for the real-window tests: a private Xvfb display with a
# window manager and a keymap that can type Cyrillic, and the user's actions
# on it. Source this file; call start_display first.

set -euo pipefail

E2E_PIDS=()

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on a free display number, openbox on it, and a us,ru keymap.
start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    local num
    read -r -t 20 num <"$fifo" || fail "Xvfb did not start"
    rm -f "$fifo"
    export DISPLAY=":$num"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    export QT_QPA_PLATFORM=xcb
    setxkbmap -layout us,ru -option grp:alt_shift_toggle
    openbox --sm-disable >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    # The window manager owns the screen once it has set its check window.
    local i
    for i in $(seq 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            return 0
        fi
        sleep 0.1
    done
    fail "openbox did not start"
}

# Prints the id of the first visible window whose title is exactly $1,
# waiting up to $2 seconds (default 20).
wait_window() {
    local title=$1 timeout=${2:-20} id i
    for i in $(seq $((timeout * 10))); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    fail "no window titled '$title' after ${timeout}s"
}

# Waits until no visible window is titled exactly $1.
wait_window_gone() {
    local title=$1 timeout=${2:-20} i
    for i in $(seq $((timeout * 10))); do
        if ! xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    fail "window '$title' still there after ${timeout}s"
}

# Waits for process $1 (a child of this shell) to exit; its status goes to
# EXIT_STATUS.
wait_exit() {
    local pid=$1 timeout=${2:-20} i
    for i in $(seq $((timeout * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            EXIT_STATUS=0
            wait "$pid" || EXIT_STATUS=$?
            return 0
        fi
        sleep 0.1
    done
    fail "process $pid still running after ${timeout}s"
}

# Clicks at client-area coordinates $2,$3 of window $1, as a user would.
click_at() {
    local win=$1 x=$2 y=$3
    xdotool mousemove --window "$win" "$x" "$y" click 1
    sleep 0.2
}

key() {
    xdotool key --clearmodifiers "$@"
    sleep 0.2
}

# Types UTF-8 text (Cyrillic included) into the focused widget.
type_text() {
    xdotool type --delay 60 --clearmodifiers -- "$1"
    sleep 0.2
}

# The text of the focused edit, through the clipboard, as a user copies it.
# The emptying xclip stays behind to serve the selection until the program
# takes it over; its output must not hold a command substitution open.
copy_focused_text() {
    printf '' | xclip -selection clipboard >/dev/null 2>&1
    key ctrl+a
    key ctrl+c
    xclip -o -selection clipboard 2>/dev/null || true
}

# The close box of the window manager (_NET_CLOSE_WINDOW), not a forced destroy.
close_window() {
    wmctrl -i -c "$1"
}

screenshot() {
    /usr/bin/import -window root "$1"
}

# A fresh folder $work with data/ (the program's current directory, entered)
# and expected/, removed on exit.
enter_work_folder() {
    work=$(mktemp -d)
    trap 'e2e_cleanup; rm -rf "$work"' EXIT
    mkdir "$work/data" "$work/expected"
    cd "$work/data"
}

# Starts program $1 in the current folder on the display; its pid goes to
# $app, its main window's id to $win.
start_program() {
    "$1" &
    app=$!
    E2E_PIDS+=("$app")
    win=$(wait_window "Lendvault v.1.0")
    sleep 0.5
}

# Closes the main window with the close box; the program must end with 0
# and leave every category file in data/ equal to its twin in expected/.
close_and_compare_files() {
    close_window "$win"
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
    local f
    for f in "${CATEGORY_FILES[@]}"; do
        cmp "$work/expected/$f" "$work/data/$f" || fail "$f differs from what was expected"
    done
}
