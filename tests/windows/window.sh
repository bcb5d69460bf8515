#!/usr/bin/env bash
# The Windows program under Wine, from the folder a user copies, on a private
# display with a window manager: a user switches categories, adds a record
# to Books through the entry dialog typing Cyrillic, deletes another, and
# leaves through "Выход" and its question. The seven files must then hold,
# byte for byte, what the Linux program writes for the same actions (the
# same expectation as add_and_delete.sh's). Screenshots of the main window
# and the entry dialog go to SCREENSHOT_DIR.
#   window.sh WINE BUILD_DIR SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/x11.sh"
source "$here/../e2e/records.sh"

wine=$1 build=$2
e2e_begin "$wine" "$3"

# The folder exactly as the zip holds it, so a DLL it lacks fails the start.
cmake --install "$build" --prefix "$work/Lendvault" >/dev/null
exe=$work/Lendvault/lendvault.exe

# A prefix of the test's own: Wine's desktop process belongs to the display
# it was started on.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
stop_prefix() { "$wineserver" -k 2>/dev/null || true; }
trap 'e2e_cleanup; stop_prefix; rm -rf "$work"' EXIT

# The fixture and the actions of add_and_delete.sh, whose expectation the
# Linux program meets. Wine reads the keymap when it starts, and a group
# switch that it read late would type the next key from the wrong group, so
# the layout stays Russian and the typed texts need no other.
add_and_delete_fixture "$work/expected"

start_display
setxkbmap -layout ru,us -option "" -option grp:alt_shift_toggle
LAYOUT=ru,us
use_layout() { :; }
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1

# Wine keeps the time of the last press on a window of its own, which the
# main window names.
user_time() {
    local holder
    holder=$(xprop -id "$1" _NET_WM_USER_TIME_WINDOW 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
    xprop -id "${holder:-$1}" -notype _NET_WM_USER_TIME 2>/dev/null || true
}

(cd "$data" && exec "$wine" "$exe") &
app=$!
E2E_PIDS+=("$app")
win=$(wait_ready "Lendvault v.1.0")

click_at "$win" 455 284          # "Видео"
click_at "$win" 401 284          # "Книги"
add_typed "$shots/windows-entry-dialog.png"

click_at "$win" 60 45            # the second entry, "War and Peace"
click_at "$win" 621 56           # "Удалить"
wait_ready "Подтверждение" >/dev/null
key Return                       # Yes, the default button
wait_window_gone "Подтверждение"
wait_active "$win"
screenshot "$shots/windows-main-window.png"

click_at "$win" 613 228          # "Выход"
wait_ready "Подтверждение" >/dev/null
key Return                       # Yes, the default button
wait_exit "$app"
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
check_files "$work/expected" "$data"
echo "the Windows program under Wine: all seven files as the Linux program writes them"
