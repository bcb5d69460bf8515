#!/usr/bin/env bash
# A user opens "О программе...": the box stands alone on the screen, Enter
# (or a click on OK) brings the main window back where it was, and closing
# the window then writes the seven files.
#   about.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
mkdir "$work/expected"

record books.db "Мастер и Маргарита" "Роман" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
cp books.db "$work/expected/books.db"
empty_where_missing "$work/expected"

start_display
start_program
place_before=$(xdotool getwindowgeometry "$win" | grep Position)

for how in enter click; do
    click_at "$win" 620 180          # "О программе..."
    box=$(wait_ready "About")
    if xdotool search --onlyvisible --name '^Lendvault v\.1\.0$' >/dev/null 2>&1; then
        fail "the main window is still visible beside the About box"
    fi
    box_place=$(xdotool getwindowgeometry "$box" | grep -E 'Position|Geometry' | tr -s ' ' | tr '\n' ' ')
    [[ "$box_place" == *"371,260"*"277x192"* ]] || fail "About box at $box_place"
    if [[ $how == enter ]]; then
        screenshot "$shots/e2e-about.png"
        key Return
    else
        click_at "$box" 133 172      # OK
    fi
    wait_window_gone "About"
    win=$(wait_ready "Lendvault v.1.0")
    place_after=$(xdotool getwindowgeometry "$win" | grep Position)
    [[ "$place_after" == "$place_before" ]] || fail "main window moved: $place_before -> $place_after"
done
screenshot "$shots/e2e-about-back.png"

close_and_expect_exit
check_files "$work/expected" "$work/data"
echo "about: box shown alone, OK by Enter and by click brought the main window back"
