#!/usr/bin/env bash
# Nothing the user did is lost however the program ends. SIGTERM, SIGHUP and
# SIGINT save and quit: text typed into a «Разное» detail field, the field
# not left, is on disk only after the signal, which must have written it. A
# confirmed addition is on disk before the user gets the window back, so
# SIGKILL or the X server going away a second after OK loses nothing.
#   durable_changes.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
start_display

# case | how the program ends | the exit status it must give | the change
cases=(
    "TERM|signal|0|typed"
    "HUP|signal|0|typed"
    "INT|signal|0|typed"
    "KILL|signal|137|added"
    "xserver|display|nonzero|added"
)

for row in "${cases[@]}"; do
    IFS='|' read -r case how status change <<<"$row"
    echo "== $case"
    rm -rf "$data" "$work/expected"
    mkdir "$data" "$work/expected"
    cd "$data"
    record books.db "Мастер и Маргарита" "Роман" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
    record diff.db "Drill" "Bosch" "Petrov" "111" "01.01.2026"
    cp books.db diff.db "$work/expected/"

    start_program
    if [[ $change == typed ]]; then
        file=diff.db
        : >"$work/expected/diff.db"
        record "$work/expected/diff.db" "Drill" "Bosch, typed before $case" "Petrov" "111" "01.01.2026"
        click_at "$win" 616 124          # "Разное"
        click_at "$win" 60 32            # the first entry
        click_at "$win" 350 34           # its Description field
        type_text "Bosch, typed before $case"   # the whole field
        sleep 1
        cmp -s "$work/expected/diff.db" diff.db && fail "$case: the typed text is in diff.db before the signal"
    else
        file=books.db
        record "$work/expected/books.db" "Durable $case" "" "" "" ""
        click_at "$win" 401 284          # "Книги"
        click_at "$win" 621 32           # "Добавить"
        wait_ready "Add5" >/dev/null
        type_text "Durable $case"
        key Return                       # OK
        wait_window_gone "Add5"
        sleep 1
    fi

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
    for f in books.db diff.db; do
        cmp -s "$work/expected/$f" "$data/$f" || { od -c "$data/$f" | head -8 >&2; fail "$case: $f does not hold what it must ($change)"; }
    done
    expect_no_temporaries "$data"
    cd "$work"
    echo "$case: $file holds the change"
done
