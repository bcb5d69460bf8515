#!/usr/bin/env bash
# Two instances in one folder, each having loaded different files: the one
# closed last decides what the files hold, and every file is wholly what one
# of them wrote, never a mix.
#   two_instances.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"

start_display

# Set "first": the changed files; set "second": other records in every file.
mkdir "$work/first-src"
prepare_changed_files "$work/first-src" "$work/first-old" "$work/first"
mkdir "$work/second"
for f in "${CATEGORY_FILES[@]}"; do
    record "$work/second/$f" "Второй экземпляр $f" "Описание" "Кто-то" "000" "02.02.2027"
done

# Puts the category files of folder $1 into the data folder (the folder
# itself stays: an instance may be running in it) and starts an instance; its pid goes to $app,
# its window to $win.
start_over() {
    local f
    for f in "${CATEGORY_FILES[@]}"; do
        rm -f "$data/$f"
        [[ ! -e "$1/$f" ]] || cp "$1/$f" "$data/$f"
    done
    start_program
}

for order in first-last second-last; do
    start_over "$work/first-src"
    first_app=$app first_win=$win
    start_over "$work/second"
    second_app=$app second_win=$win

    if [[ $order == first-last ]]; then
        close_window "$second_win"; app=$second_app; wait_exit "$app" 60
        expect_files "$data" "$work/second" "$order, after the first close"
        close_window "$first_win"; app=$first_app; wait_exit "$app" 60
        winner=$work/first
    else
        close_window "$first_win"; app=$first_app; wait_exit "$app" 60
        expect_files "$data" "$work/first" "$order, after the first close"
        close_window "$second_win"; app=$second_app; wait_exit "$app" 60
        winner=$work/second
    fi
    [[ $EXIT_STATUS -eq 0 ]] || fail "$order: exit status $EXIT_STATUS"
    expect_files "$data" "$winner" "$order"
    expect_no_temporaries "$data"
    echo "two instances, $order: the last to close wins, no file mixed"
done
