# Shared helpers for the real-window tests: a private Xvfb display with a
# window manager and a keymap that can type Cyrillic, and the user's actions
# on it. Source this file; call start_display first.

set -euo pipefail

# The tests type, search and compare UTF-8 texts (xdotool reads its
# arguments in the locale's encoding), and match the system's error texts,
# so one UTF-8 locale whatever the machine's.
export LC_ALL=C.UTF-8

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

# The common start of a test: the program and the screenshot folder from the
# arguments (into $program and $shots), a private work folder $work removed at
# exit, and an empty data folder $data in it, made the current folder.
e2e_begin() {
    program=$1
    shots=$2
    work=$(mktemp -d)
    trap 'e2e_cleanup; rm -rf "$work"' EXIT
    data=$work/data
    mkdir "$data"
    cd "$data"
}

# Starts Xvfb on a free display number, openbox on it, and a us,ru keymap.
# With "open", any local user may connect: for a program run as another user.
# A display number freed by a server that is still going away can be handed
# out again before its socket is gone; such a start is tried again.
start_display() {
    local attempt
    for attempt in 1 2 3; do
        if try_display "${1:-}"; then
            return 0
        fi
        echo "display start $attempt failed: $DISPLAY_ERROR" >&2
    done
    fail "no display: $DISPLAY_ERROR"
}

# One attempt of start_display; on failure stops what it started and sets
# DISPLAY_ERROR.
try_display() {
    local access=() fifo num server wm wm_log i
    [[ "$1" == open ]] && access=(-ac)
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "${access[@]}" 3>"$fifo" >/dev/null 2>&1 &
    server=$!
    if ! read -r -t 20 num <"$fifo"; then
        rm -f "$fifo"
        kill "$server" 2>/dev/null || true
        DISPLAY_ERROR="Xvfb did not start"
        return 1
    fi
    rm -f "$fifo"
    export DISPLAY=":$num"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    wm_log=$(mktemp)
    if setxkbmap -layout us,ru -option "" -option grp:alt_shift_toggle 2>"$wm_log"; then
        openbox --sm-disable >"$wm_log" 2>&1 &
        wm=$!
        # The window manager owns the screen once it has set its check
        # window; on a loaded machine (the whole suite in parallel) that
        # takes a while.
        for i in $(seq 300); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                E2E_PIDS+=("$server" "$wm")
                XVFB_PID=$server
                rm -f "$wm_log"
                return 0
            fi
            kill -0 "$wm" 2>/dev/null || break
            sleep 0.1
        done
        kill "$wm" 2>/dev/null || true
    fi
    DISPLAY_ERROR="openbox did not start on $DISPLAY: $(cat "$wm_log")"
    rm -f "$wm_log"
    kill "$server" 2>/dev/null || true
    wait "$server" "${wm:-$server}" 2>/dev/null || true
    return 1
}

# Prints the id of the first visible window whose title is exactly $1,
# waiting up to $2 seconds (default 20); with $3, only a window of that
# process (several instances share a title).
wait_window() {
    local title=$1 timeout=${2:-20} pid=${3:-} id i
    local search=(xdotool search --onlyvisible --name "^${title}\$")
    [[ -n "$pid" ]] && search=(xdotool search --all --onlyvisible --pid "$pid" --name "^${title}\$")
    for i in $(seq $((timeout * 10))); do
        id=$("${search[@]}" 2>/dev/null | head -n1 || true)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    fail "no window titled '$title'${pid:+ of process $pid} after ${timeout}s"
}

# Starts $program in the current folder and waits for its main window:
# sets $app (the process) and $win (the window).
start_program() {
    "$program" &
    app=$!
    E2E_PIDS+=("$app")
    win=$(wait_window "Lendvault v.1.0")
    # Lets the window manager finish framing and placing it.
    sleep 0.5
}

# Waits until window $1 has the keyboard focus, as the window manager hands
# it back after a dialog closes.
wait_active() {
    local i
    for i in $(seq 100); do
        [[ $(xdotool getactivewindow 2>/dev/null || true) == "$1" ]] && return 0
        sleep 0.1
    done
    fail "window $1 did not get the focus back"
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
    # With Cyrillic in the first group xdotool types it without switching
    # groups per key, which a busy program can read with the wrong group.
    local cyrillic=0
    [[ $1 =~ [А-яЁё] ]] && cyrillic=1
    ((cyrillic)) && use_layout ru,us
    xdotool type --delay 60 --clearmodifiers -- "$1"
    sleep 0.2
    ((cyrillic)) && use_layout us,ru
    return 0
}

# Puts layout $1 (two groups) on the keyboard and lets the program see it.
use_layout() {
    setxkbmap -layout "$1" -option "" -option grp:alt_shift_toggle
    sleep 0.3
}

# The text of the focused edit, through the clipboard, as a user copies it.
copy_focused_text() {
    mark_clipboard
    key ctrl+a
    key ctrl+c
    read_clipboard
}

# Puts a marker on the clipboard and waits until it is there: xclip claims
# the clipboard from the background, and a claim that came after the
# program's copy would hide what the program copied. That xclip stays behind
# to serve the marker; its output must not hold a command substitution open.
CLIPBOARD_MARK="lendvault-test-clipboard-mark"
mark_clipboard() {
    local i
    printf '%s' "$CLIPBOARD_MARK" | xclip -selection clipboard >/dev/null 2>&1
    for i in $(seq 50); do
        [[ $(timeout 10 xclip -o -selection clipboard 2>/dev/null || true) == "$CLIPBOARD_MARK" ]] && return 0
        sleep 0.1
    done
    fail "could not set the clipboard"
}

# What the program copied since mark_clipboard; a busy program may handle
# Ctrl+C only a while after the key was sent, so this waits up to 3 seconds.
# Empty when nothing was copied (an empty field copies nothing).
read_clipboard() {
    local text i
    for i in $(seq 15); do
        text=$(timeout 10 xclip -o -selection clipboard 2>/dev/null || true)
        if [[ "$text" != "$CLIPBOARD_MARK" ]]; then
            printf '%s' "$text"
            return 0
        fi
        sleep 0.2
    done
}

# The close box of the window manager (_NET_CLOSE_WINDOW), not a forced destroy.
close_window() {
    wmctrl -i -c "$1"
}

screenshot() {
    /usr/bin/import -window root "$1"
}

# Fails if a window titled exactly $1 shows up within $2 seconds.
expect_no_window() {
    local title=$1 seconds=$2 i
    for i in $(seq $((seconds * 10))); do
        if xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; then
            fail "unexpected window '$title'"
        fi
        sleep 0.1
    done
}

# The main text of message box $1, selected and copied as a user would: a
# click into it (right of the icon, on the first line), Ctrl+A, Ctrl+C.
message_text() {
    mark_clipboard
    click_at "$1" 120 22
    key ctrl+a
    key ctrl+c
    read_clipboard
}

# Runs program $2 as "nobody", a user the file permissions apply to (root's
# DAC override would hide every permission fault). Its home and runtime
# folder is $1, which must be reachable by that user. The program and the
# sanitizers' suppressions file are run from copies there, since the build
# may lie where nobody cannot reach (a checkout under /root).
as_nobody() {
    local runtime=$1 program=$2
    mkdir -p "$runtime"
    cp "$program" "$runtime/lendvault"
    local lsan=${LSAN_OPTIONS:-}
    if [[ $lsan =~ suppressions=([^:]+) ]]; then
        cp "${BASH_REMATCH[1]}" "$runtime/lsan.supp"
        lsan=${lsan/"${BASH_REMATCH[1]}"/"$runtime/lsan.supp"}
    fi
    chown -R 65534:65534 "$runtime"
    chmod 700 "$runtime"
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME="$runtime" XDG_RUNTIME_DIR="$runtime" LSAN_OPTIONS="$lsan" "$runtime/lendvault"
}

# Closes the main window with the close box; the program must end with 0
# and leave data/ holding exactly the category files of expected/.
close_and_compare_files() {
    close_window "$win"
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
    check_files "$work/expected" "$work/data"
}
