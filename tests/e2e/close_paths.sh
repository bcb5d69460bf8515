#!/usr/bin/env bash
# Every way a user closes the main window writes the seven files; answering
# No to "Выход" and minimising the window write nothing and end nothing.
# The taskbar's Close sends the same _NET_CLOSE_WINDOW request as the close
# box (wmctrl -c), which browse_and_close.sh drives.
#   close_paths.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"

# "none": an empty folder, where the seven files appear empty. "files":
# prepared files, one with a partial record at its end that saving drops.
prepare() {
    local start=$1
    rm -rf "$work/data" "$work/expected"
    mkdir "$work/data" "$work/expected"
    if [[ $start == files ]]; then
        (
            cd "$work/data"
            record books.db "Мастер и Маргарита" "Роман" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
            record books.db "War and Peace" "Second volume" "Smith" "555-0100" "2026-11-30"
            record disk.db "Музыка 1" "CD" "Петров" "123" "вчера"
            cp books.db disk.db "$work/expected/"
            printf 'tail' >>disk.db
        )
    fi
    empty_where_missing "$work/expected"
}

# Names, inodes, sizes and times: any write shows.
folder_state() {
    (cd "$work/data" && find . -mindepth 1 -printf '%P %i %s %T@\n' | sort)
}


start_display

# case name | starting folder | what the user does | outcome
cases=(
    "alt-f4|none|alt_f4|saved"
    "alt-f4-prepared|files|alt_f4|saved"
    "system-menu-close|files|system_menu_close|saved"
    "exit-yes-by-enter|none|exit_yes_enter|saved"
    "exit-yes-by-click|files|exit_yes_click|saved"
    "exit-no|files|exit_no|stays"
    "minimise|files|minimise|stays"
)

alt_f4() {
    xdotool windowactivate --sync "$win"
    key alt+F4
}

# openbox's client menu: Alt+Space opens it, its last item is Close.
system_menu_close() {
    xdotool windowactivate --sync "$win"
    key alt+space
    wait_menu
    screenshot "$shots/e2e-system-menu.png"
    key Up
    key Return
}

exit_button() {
    click_at "$win" 613 228          # "Выход"
    box=$(wait_ready "Подтверждение")
}

exit_yes_enter() {
    exit_button
    screenshot "$shots/e2e-exit-question.png"
    key Return                       # Yes is the default button
}

exit_yes_click() {
    exit_button
    # The Yes button, found by its place in the box: left of No, bottom row.
    local width height
    eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^(WIDTH|HEIGHT)=')"
    width=$WIDTH height=$HEIGHT
    click_at "$box" $((width - 150)) $((height - 25))
}

exit_no() {
    exit_button
    key Tab                          # from Yes to No
    key Return
    wait_window_gone "Подтверждение"
}

minimise() {
    xdotool windowminimize --sync "$win"
    xdotool search --onlyvisible --name '^Lendvault v\.1\.0$' >/dev/null 2>&1 \
        && fail "$case: the window is still visible after minimising"
    wmctrl -i -a "$win"              # the user brings it back
    wait_active "$win"
}

for row in "${cases[@]}"; do
    IFS='|' read -r case start action outcome <<<"$row"
    echo "== $case"
    prepare "$start"
    cd "$work/data"
    start_program
    before=$(folder_state)

    $action

    if [[ $outcome == saved ]]; then
        wait_exit "$app"
        [[ $EXIT_STATUS -eq 0 ]] || fail "$case: exit status $EXIT_STATUS"
        check_files "$work/expected" "$work/data"
    else
        # The window has the focus and has read a key press after what the
        # user did: a close on the way would have come before.
        wait_active "$win"
        sync_input "$win"
        kill -0 "$app" 2>/dev/null || fail "$case: the program ended"
        [[ "$(folder_state)" == "$before" ]] || fail "$case: the folder changed"
        # Still a working window: its close box saves as usual.
        close_window "$win"
        wait_exit "$app"
        check_files "$work/expected" "$work/data"
    fi
    cd "$work"
    echo "$case: as expected"
done
