#!/usr/bin/env bash
# Every confirmed change is on disk before the user gets the window back, so
# nothing is lost however the program ends: an addition is followed, a second
# after OK, by SIGTERM, SIGHUP or SIGINT (which save and quit), by SIGKILL,
# or by the X server going away. The record is in the file every time.
#   durable_changes.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
start_display

# case | how the program ends | the exit status it must give
cases=(
    "TERM|signal|0"
    "HUP|signal|0"
    "INT|signal|0"
    "KILL|signal|137"
    "xserver|display|nonzero"
)

for row in "${cases[@]}"; do
    IFS='|' read -r case how status <<<"$row"
    echo "== $case"
    rm -rf "$data" "$work/expected"
    mkdir "$data" "$work/expected"
    cd "$data"
    record books.db "Мастер и Маргарита" "Роман" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
    cp books.db "$work/expected/books.db"
    record "$work/expected/books.db" "Durable $case" "" "" "" ""

    start_program
    click_at "$win" 401 284          # "Книги"
    click_at "$win" 621 32           # "Добавить"
    wait_ready "Add5" >/dev/null
    type_text "Durable $case"
    key Return                       # OK
    wait_window_gone "Add5"
    sleep 1

    if [[ $how == signal ]]; then
        kill "-$case" "$app"
    else
        kill -KILL "$E2E_SERVER"
    fi
    wait_exit "$app" 60
    case $status in
    nonzero) [[ $EXIT_STATUS -ne 0 ]] || fail "$case: exit status 0 after the display went away" ;;
    *) [[ $EXIT_STATUS -eq $status ]] || fail "$case: exit status $EXIT_STATUS, expected $status" ;;
    esac
    cmp -s "$work/expected/books.db" "$data/books.db" || fail "$case: books.db does not hold the addition"
    expect_no_temporaries "$data"
    cd "$work"
    echo "$case: the addition is in books.db"
done
