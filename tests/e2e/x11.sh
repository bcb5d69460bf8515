# Shared helpers for the real-window tests: a private Xvfb display with a
# window manager and a keymap that can type Cyrillic, and the user's actions
# on it. Source this file; call start_display first.
#
# The machines these tests run on are shared and often loaded, so nothing
# here sleeps for a guessed time: every wait polls for the state it needs,
# up to a limit that only a broken program reaches (E2E_LIMIT seconds unless
# a caller names another).

set -euo pipefail

# The tests type, search and compare UTF-8 texts (xdotool reads its
# arguments in the locale's encoding), and match the system's error texts,
# so one UTF-8 locale whatever the machine's.
export LC_ALL=C.UTF-8

E2E_LIMIT=${E2E_LIMIT:-60}
E2E_PIDS=()
E2E_SERVER=
E2E_WM=

# Every process started by the test, and whatever each of them started, ends
# with the test: the programs first, so that none of them reports the lost
# display as if it were a fault of its own, then the window manager and the
# server. A pid that is no longer this shell's child was waited for already
# and may belong to someone else by now.
e2e_cleanup() {
    local i pid ended=()
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[$i]}
        [[ $pid == "$E2E_SERVER" || $pid == "$E2E_WM" ]] && continue
        is_child "$pid" || continue
        ended+=("$pid")
        for pid in $(process_tree "$pid"); do
            kill -KILL "$pid" 2>/dev/null || true
        done
    done
    for pid in "$E2E_WM" "$E2E_SERVER"; do
        if [[ -n $pid ]] && is_child "$pid"; then
            kill "$pid" 2>/dev/null || true
            ended+=("$pid")
        fi
    done
    for pid in "${ended[@]}"; do
        { wait "$pid"; } 2>/dev/null || true
    done
}
trap e2e_cleanup EXIT
# Ended from outside (a limit, a Ctrl+C), the test still takes its display
# and programs with it.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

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

# Sets PARENT to the parent of process $1 (empty once it is gone). The name
# in a stat line may hold spaces and parentheses: the fields are counted
# after the last parenthesis.
read_parent() {
    local line
    PARENT=
    { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 0
    read -r _ PARENT _ <<<"${line##*) }"
}

is_child() {
    read_parent "$1"
    [[ $PARENT == "$$" ]]
}

# Process $1 and every process below it, parents first.
process_tree() {
    local -A children=()
    local stat line parent pid queue=("$1")
    for stat in /proc/[0-9]*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || continue
        read -r _ parent _ <<<"${line##*) }"
        children[$parent]+=" ${line%% *}"
    done
    while ((${#queue[@]})); do
        pid=${queue[0]}
        queue=("${queue[@]:1}" ${children[$pid]:-})
        echo "$pid"
    done
}

# Succeeds if process $1 is process $2 or runs below it.
in_tree() {
    local pid=$1 root=$2
    while [[ -n $pid && $pid != 0 && $pid != 1 ]]; do
        [[ $pid == "$root" ]] && return 0
        read_parent "$pid"
        pid=$PARENT
    done
    return 1
}

# poll SECONDS COMMAND [ARGS...]: runs COMMAND until it succeeds; fails
# (status 1, not the test) if it still does not after SECONDS. The first
# retries come quickly, later ones up to 0.2 s apart, so that an idle machine
# barely waits and a loaded one is not flooded with processes.
poll() {
    local seconds=$1 deadline now interval=10 pause
    shift
    now=${EPOCHREALTIME/./}
    deadline=$((now + seconds * 1000000))
    until "$@"; do
        now=${EPOCHREALTIME/./}
        ((now < deadline)) || return 1
        printf -v pause '0.%03d' "$interval"
        sleep "$pause"
        ((interval = interval * 2 > 200 ? 200 : interval * 2))
    done
}

# wait_for [-t SECONDS] WHAT COMMAND [ARGS...]: polls COMMAND until it
# succeeds; if it does not within the limit, shows what the display holds
# and fails saying that WHAT did not come.
wait_for() {
    local seconds=$E2E_LIMIT
    if [[ $1 == -t ]]; then
        seconds=$2
        shift 2
    fi
    local what=$1
    shift
    poll "$seconds" "$@" && return 0
    report_display
    fail "no $what after ${seconds}s"
}

# The lock file an X server keeps for display $1, holding the server's pid:
# another server refuses a display whose lock names a live process.
x_lock() {
    echo "/tmp/.X$1-lock"
}

# The listening sockets of display $1, as inode and name: the abstract one,
# which clients try first, and the one in the socket folder.
x_sockets() {
    awk -v name="/.X11-unix/X$1" \
        '$4 == "00010000" && substr($8, length($8) - length(name) + 1) == name { print $7, $8 }' /proc/net/unix
}

# Succeeds if server $2 serves display $1: its lock file names the server,
# and every socket a client of that display may reach is the server's own.
serves_display() {
    local num=$1 server=$2 pid= fds inode name abstract=0
    { read -r pid <"$(x_lock "$num")"; } 2>/dev/null || return 1
    [[ $pid == "$server" ]] || return 1
    fds=$(ls -l "/proc/$server/fd" 2>/dev/null) || return 1
    while read -r inode name; do
        [[ $fds == *"socket:[$inode]"* ]] || return 1
        [[ $name == @* ]] && abstract=1
    done < <(x_sockets "$num")
    ((abstract))
}

# Fails unless the display is still served by the server this test started,
# so that no input is ever sent to another server's screen.
check_display() {
    local pid=
    kill -0 "$E2E_SERVER" 2>/dev/null || fail "the X server of $DISPLAY (process $E2E_SERVER) has ended"
    { read -r pid <"$(x_lock "${DISPLAY#:}")"; } 2>/dev/null || true
    [[ $pid == "$E2E_SERVER" ]] || fail "display $DISPLAY is locked by ${pid:-no process}, not by this test's server $E2E_SERVER"
}

# A display number that no lock file and no listening socket claims (a
# server started with -displayfd takes no lock, so both are looked at).
free_display() {
    local taken num i
    taken=" $(awk '$4 == "00010000" && $8 ~ /\/\.X11-unix\/X[0-9]+$/ { sub(/.*X/, "", $8); print $8 }' /proc/net/unix | tr '\n' ' ') "
    # Tests started together would all try the same first number.
    num=$((100 + RANDOM % 800))
    for ((i = 0; i < 900; i++, num = num % 999 + 1)); do
        [[ $taken == *" $num "* || -e $(x_lock "$num") ]] && continue
        echo "$num"
        return 0
    done
    return 1
}

# Starts Xvfb on a display no other server holds (a screen of E2E_SCREEN
# pixels, 1280x1024 unless set), openbox on it, and a us,ru keymap. With
# "open", any local user may connect: for a program run as another user.
# The server takes the display's lock itself; another server may take the
# same free number in the meantime, and then the start is tried again on
# another.
start_display() {
    local attempt
    for attempt in 1 2 3 4 5; do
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
    local access=() num server log
    [[ "$1" == open ]] && access=(-ac)
    num=$(free_display) || { DISPLAY_ERROR="every display number is taken"; return 1; }
    log=$(mktemp)
    Xvfb ":$num" -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp "${access[@]}" >"$log" 2>&1 &
    server=$!
    if ! poll "$E2E_LIMIT" serves_or_ended "$num" "$server" || ! kill -0 "$server" 2>/dev/null; then
        DISPLAY_ERROR="Xvfb on :$num did not take the display: $(tail -n 3 "$log" | tr '\n' ' ')"
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        rm -f "$log"
        return 1
    fi
    E2E_SERVER=$server
    export DISPLAY=":$num"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    # A key held longer than the repeat delay, as a loaded machine may hold
    # one between press and release, would otherwise come twice.
    if setxkbmap -layout us,ru -option "" -option grp:alt_shift_toggle 2>"$log" && xset r off 2>"$log"; then
        # A display whose window manager does not take windows on is
        # started again.
        if start_wm "$log"; then
            E2E_WM=$WM_PID
            E2E_PIDS+=("$server" "$WM_PID")
            LAYOUT=us,ru
            rm -f "$log"
            return 0
        fi
    else
        DISPLAY_ERROR="the keymap could not be set on $DISPLAY"
    fi
    DISPLAY_ERROR+=": $(cat "$log")"
    rm -f "$log"
    E2E_SERVER=
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    return 1
}

# start_wm LOG [SECONDS]: starts openbox on $DISPLAY, its output to LOG, and
# waits until it takes windows on, its check window up to SECONDS
# (E2E_LIMIT unless given); sets WM_PID. The window manager owns the screen
# once it has set its check window, and is done starting once it frames a
# window. On a loaded machine openbox now and then sets the one and never
# gets to the other: it sits in its loop with the screen's events unread,
# and no window would ever show. On failure it is stopped, and
# DISPLAY_ERROR says which step failed.
start_wm() {
    local log=$1 seconds=${2:-$E2E_LIMIT}
    openbox --sm-disable >"$log" 2>&1 &
    WM_PID=$!
    DISPLAY_ERROR="openbox did not start on $DISPLAY"
    if poll "$seconds" wm_ready_or_ended "$WM_PID" && kill -0 "$WM_PID" 2>/dev/null; then
        DISPLAY_ERROR="openbox on $DISPLAY did not frame a probe window"
        wm_frames_windows && return 0
    fi
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
    return 1
}

serves_or_ended() {
    serves_display "$1" "$2" || ! kill -0 "$2" 2>/dev/null
}

wm_ready_or_ended() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || ! kill -0 "$1" 2>/dev/null
}

# Shows a probe window and waits until the window manager lists it, then
# closes it; fails if it is not listed within 20 seconds.
WM_PROBE=lendvault-test-wm-probe
wm_frames_windows() {
    local probe framed=0
    xmessage -title "$WM_PROBE" -geometry +0+0 probe >/dev/null 2>&1 &
    probe=$!
    poll 20 wm_lists_probe && framed=1
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    ((framed)) && poll "$E2E_LIMIT" wm_has_no_probe
}

wm_lists_probe() {
    wmctrl -l 2>/dev/null | grep -q " $WM_PROBE\$"
}

wm_has_no_probe() {
    ! wm_lists_probe
}

# The visible windows titled exactly $1; with $2, only those of that process
# or of a process it started.
windows_titled() {
    local title=$1 root=${2:-} id pid
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
        if [[ -n $root ]]; then
            pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null) || continue
            in_tree "${pid##* }" "$root" || continue
        fi
        echo "$id"
    done
}

# Prints the id of the first visible window whose title is exactly $1,
# waiting up to $2 seconds; with $3, only a window of that process or of one
# it started (several instances share a title). That process ending before
# its window shows fails the test at once (what it said is in the log
# above); one still running at the limit is shown (its windows, its
# threads' stacks), and so is the window manager.
wait_window() {
    local title=$1 timeout=${2:-$E2E_LIMIT} pid=${3:-}
    if ! poll "$timeout" has_window_or_ended "$title" "$pid"; then
        report_display
        [[ -n $pid ]] && report_process "$pid"
        # A window the manager never maps is not visible either.
        [[ -n $E2E_WM ]] && report_process "$E2E_WM"
        fail "no window titled '$title'${pid:+ of process $pid} after ${timeout}s"
    fi
    if ! has_window "$title" "$pid"; then
        report_display
        fail "process $pid ended before a window titled '$title' showed"
    fi
    windows_titled "$title" "$pid" | head -n1
}

has_window() {
    [[ -n $(windows_titled "$1" "$2") ]]
}

has_window_or_ended() {
    has_window "$1" "$2" || { [[ -n $2 ]] && has_ended "$2"; }
}

# The window manager's focus, as a window id in decimal.
active_window() {
    xdotool getactivewindow 2>/dev/null || true
}

# Waits until window $1 has the keyboard focus, as the window manager gives
# it to a new window and hands it back after a dialog closes.
wait_active() {
    wait_for -t "${2:-$E2E_LIMIT}" "focus on window $1" is_active "$1"
}

is_active() {
    [[ $(active_window) == "$1" ]]
}

# The time of the last key or button press that window $1's program has
# read (_NET_WM_USER_TIME, which Qt sets on every press).
user_time() {
    xprop -id "$1" -notype _NET_WM_USER_TIME 2>/dev/null || true
}

# Presses Shift, which no control acts on, and waits until the program of
# the focused window $1 has read a press newer than the last it had read.
# Once its earlier input was read (its window shown, a box gone), that is
# this one: whatever was sent before has reached the program, and whatever
# it drew on the way is on the screen.
sync_input() {
    local win=$1 before
    check_display
    before=$(user_time "$win")
    xdotool key Shift_L
    wait_for "reply of window $1 to a key press" user_time_changed "$win" "$before"
}

user_time_changed() {
    [[ $(user_time "$1") != "$2" ]]
}

# wait_ready TITLE [TIMEOUT] [PID]: waits until a window titled TITLE shows,
# has the focus and has read a key press, so that what is typed next reaches
# it; prints its id.
wait_ready() {
    local id
    id=$(wait_window "$@")
    wait_active "$id" "${2:-$E2E_LIMIT}"
    sync_input "$id"
    echo "$id"
}

# start_program [LAUNCHER ARGS...]: starts $program in the data folder (under
# the launcher when given: a command or a function of the test) and waits
# until its main window shows and has the focus, or a box the program shows
# over it at start has: sets $app (the process started) and $win (the main
# window). With the focus on the main window, it has read a key press.
start_program() {
    if [[ $# -gt 0 && $(type -t "$1") == function ]]; then
        (cd "$data" && "$@" "$program") &
    else
        (cd "$data" && exec "$@" "$program") &
    fi
    app=$!
    E2E_PIDS+=("$app")
    win=$(wait_window "Lendvault v.1.0" "$E2E_LIMIT" "$app")
    wait_for "focus on window $win or on a box over it" focus_in_program "$win" "$app"
    if is_active "$win"; then
        sync_input "$win"
    fi
}

# Succeeds if window $1, or another window of process $2 or one it started,
# has the focus.
focus_in_program() {
    local focus pid
    focus=$(active_window)
    [[ -n $focus ]] || return 1
    [[ $focus == "$1" ]] && return 0
    pid=$(xprop -id "$focus" _NET_WM_PID 2>/dev/null) || return 1
    in_tree "${pid##* }" "$2"
}

# Waits until no visible window is titled exactly $1.
wait_window_gone() {
    wait_for -t "${2:-$E2E_LIMIT}" "end of window '$1'" has_no_window "$1"
}

has_no_window() {
    ! has_window "$1" ""
}

# Waits for process $1 (a child of this shell) to exit; its status goes to
# EXIT_STATUS. A process still running after $2 seconds is shown (its
# windows, its threads' stacks) before the test fails.
wait_exit() {
    local pid=$1 timeout=${2:-$E2E_LIMIT}
    if ! poll "$timeout" has_ended "$pid"; then
        report_display
        report_process "$pid"
        fail "process $pid still running after ${timeout}s"
    fi
    EXIT_STATUS=0
    wait "$pid" || EXIT_STATUS=$?
}

# A process that has exited but not been waited for yet has ended too.
has_ended() {
    local line
    { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 0
    line=${line##*) }
    [[ ${line:0:1} == Z ]]
}

# What the display shows, for a failure to be read from the log alone: the
# managed windows (id, desktop, pid, place, title), the focus, and a
# screenshot beside the test's others.
report_display() {
    [[ -n $E2E_SERVER ]] || return 0
    {
        echo "--- windows on $DISPLAY (id, desktop, pid, x, y, width, height, host, title):"
        wmctrl -lpG 2>&1 || true
        local focus
        focus=$(active_window)
        echo "--- focus: ${focus:-none} $( [[ -n $focus ]] && xdotool getwindowname "$focus" 2>/dev/null)"
        if [[ -n ${shots:-} ]]; then
            local shot
            shot=$shots/e2e-failure-$(basename "$0" .sh)-$$.png
            screenshot "$shot" 2>&1 && echo "--- screen: $shot"
        fi
    } >&2 || true
}

# What process $1 and every process it started are doing: their state,
# their windows and, for the program, every thread's stack (with gdb, where
# it is installed).
report_process() {
    local pid name
    {
        for pid in $(process_tree "$1"); do
            [[ -e /proc/$pid ]] || continue
            name=$(cat "/proc/$pid/comm" 2>/dev/null || true)
            echo "--- process $pid ($name): $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
            grep -E '^(State|Threads|TracerPid):' "/proc/$pid/status" 2>/dev/null || true
            echo "waiting in: $(cat "/proc/$pid/wchan" 2>/dev/null || true)"
            local id
            for id in $(xdotool search --all --pid "$pid" --name '' 2>/dev/null); do
                echo "window $id: '$(xdotool getwindowname "$id" 2>/dev/null || true)' $(xwininfo -id "$id" 2>/dev/null | grep -E 'Map State' | tr -s ' ')"
                # What the window manager made of it, if it took it on.
                xprop -id "$id" WM_STATE _NET_WM_STATE WM_TRANSIENT_FOR 2>/dev/null | tr -s ' ' | sed 's/^/    /' || true
            done
            if [[ $name == "${program##*/}" ]] && command -v gdb >/dev/null; then
                echo "--- stacks of process $pid:"
                timeout 120 gdb -p "$pid" -batch -nx -ex 'set pagination off' -ex 'thread apply all bt' 2>&1 \
                    | grep -v -E '^\[(New LWP|Thread debugging|Using host)' || true
            fi
        done
    } >&2 || true
}

# Clicks at client-area coordinates $2,$3 of window $1, as a user would.
click_at() {
    local win=$1 x=$2 y=$3
    check_display
    xdotool mousemove --window "$win" "$x" "$y" click 1
}

key() {
    check_display
    xdotool key --clearmodifiers "$@"
}

# type_text TEXT: the focused one-line edit then holds exactly TEXT (UTF-8,
# Cyrillic included), typed key by key as a user types. Each key is sent only
# once the program has read the one before, so that a busy program is never
# handed a backlog; then the edit is read back, and what differs is erased
# and typed again.
type_text() {
    local text=$1 rest=$1 edit got same attempt
    edit=$(active_window)
    key ctrl+a BackSpace
    for attempt in 1 2 3 4 5; do
        type_keys "$edit" "$rest"
        got=$(copy_focused_text)
        [[ "$got" == "$text" ]] && return 0
        echo "typed '$text', the edit holds '$got'; typing the rest again" >&2
        # The longest start that is right stays; the rest is erased.
        for ((same = 0; same < ${#got} && same < ${#text}; same++)); do
            [[ "${got:same:1}" == "${text:same:1}" ]] || break
        done
        key End
        if ((${#got} > same)); then
            key $(printf 'BackSpace %.0s' $(seq $((${#got} - same))))
        fi
        rest=${text:same}
    done
    fail "could not type '$text': the edit holds '$got'"
}

# type_keys WINDOW TEXT: types TEXT into the focused widget of WINDOW, one
# key after the other has been read. Every letter is typed from a layout
# that has it in its first group: typed from the second, a key switches
# groups on its own, which a busy program can read with the wrong group.
RUSSIAN_LETTERS=АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя
type_keys() {
    local win=$1 text=$2 i char before
    for ((i = 0; i < ${#text}; i++)); do
        char=${text:i:1}
        if [[ $RUSSIAN_LETTERS == *"$char"* ]]; then
            use_layout ru,us
        elif [[ $char == [A-Za-z] ]]; then
            use_layout us,ru
        fi
        check_display
        before=$(user_time "$win")
        xdotool type --clearmodifiers --delay 0 -- "$char"
        wait_for "reply of window $win to the key of '$char'" user_time_changed "$win" "$before"
    done
    use_layout us,ru
}

# Puts layout $1 (two groups) on the keyboard; the program reads the change
# in order with the keys that follow it.
use_layout() {
    [[ $LAYOUT == "$1" ]] && return 0
    setxkbmap -layout "$1" -option "" -option grp:alt_shift_toggle
    LAYOUT=$1
}

# The text of the focused edit, through the clipboard, as a user copies it.
copy_focused_text() {
    mark_clipboard
    key ctrl+a ctrl+c
    read_clipboard
}

# Puts a marker on the clipboard and waits until it is there: xclip claims
# the clipboard from the background, and a claim that came after the
# program's copy would hide what the program copied. That xclip stays behind
# to serve the marker; its output must not hold a command substitution open.
CLIPBOARD_MARK="lendvault-test-clipboard-mark"
mark_clipboard() {
    printf '%s' "$CLIPBOARD_MARK" | xclip -selection clipboard >/dev/null 2>&1
    wait_for "marker on the clipboard" clipboard_is "$CLIPBOARD_MARK"
}

clipboard() {
    timeout 10 xclip -o -selection clipboard 2>/dev/null || true
}

clipboard_is() {
    [[ $(clipboard) == "$1" ]]
}

clipboard_changed() {
    ! clipboard_is "$CLIPBOARD_MARK"
}

# What the program copied since mark_clipboard. An empty field copies
# nothing, and nothing tells that apart from a copy still to come: after $1
# seconds (10 unless given: a busy program may take that long) with the
# marker still there, the text is taken as empty. A test that expects an
# empty field may name a shorter wait.
read_clipboard() {
    poll "${1:-10}" clipboard_changed || return 0
    clipboard
}

# The close box of the window manager (_NET_CLOSE_WINDOW), not a forced destroy.
close_window() {
    check_display
    wmctrl -i -c "$1"
}

screenshot() {
    /usr/bin/import -window root "$1"
}

# Fails if a window titled exactly $1 shows up within $2 seconds.
expect_no_window() {
    if poll "$2" has_window "$1" ""; then
        report_display
        fail "unexpected window '$1'"
    fi
}

# Fails if process $1 (or one it started) has a dialog titled exactly $2,
# shown or on its way: a window that stands for another, which the program
# creates before it asks the window manager to show it.
expect_no_dialog() {
    local root=$1 title=$2 id pid
    for id in $(xdotool search --all --name "^${title}\$" 2>/dev/null); do
        pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null) || continue
        in_tree "${pid##* }" "$root" || continue
        if xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id'; then
            report_display
            fail "unexpected dialog '$title'"
        fi
    done
}

# The visible menu of the window manager, once it has the keyboard.
wait_menu() {
    wait_for "window manager's menu" menu_shown
}

# Succeeds if process $1 (or one it started) shows a popup: a menu or a
# tooltip, the windows the window manager does not frame.
popup_shown() {
    local id pid
    for id in $(xdotool search --maxdepth 1 --onlyvisible --name '.*' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null) || continue
        in_tree "${pid##* }" "$1" && return 0
    done
    return 1
}

no_popup_shown() {
    ! popup_shown "$1"
}

menu_shown() {
    local id
    for id in $(xdotool search --maxdepth 1 --onlyvisible --name '.*' 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_POPUP_MENU && return 0
    done
    return 1
}

# The main text of message box $1, selected and copied as a user would: a
# click into it (right of the icon, on the first line), Ctrl+A, Ctrl+C.
message_text() {
    mark_clipboard
    click_at "$1" 120 22
    key ctrl+a ctrl+c
    read_clipboard
}

# Runs program $2 as "nobody", a user the file permissions apply to (root's
# DAC override would hide every permission fault), a member of the groups
# NOBODY_GROUPS names (comma-separated) and of no other. Its home and runtime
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
    local groups=--clear-groups
    [[ -z ${NOBODY_GROUPS:-} ]] || groups=--groups=$NOBODY_GROUPS
    setpriv --reuid=65534 --regid=65534 "$groups" \
        env HOME="$runtime" XDG_RUNTIME_DIR="$runtime" LSAN_OPTIONS="$lsan" "$runtime/lendvault"
}

# Closes the main window with the close box; the program must end with 0
# and leave data/ holding exactly the category files of expected/.
close_and_compare_files() {
    close_and_expect_exit
    check_files "$work/expected" "$work/data"
}

# Closes the main window $win with the close box; program $app must end
# with status 0.
close_and_expect_exit() {
    close_window "$win"
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
}
