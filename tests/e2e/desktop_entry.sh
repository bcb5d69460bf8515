#!/usr/bin/env bash
# Where the register lives, as a user finds it. The build is installed into a
# scratch prefix; started as a desktop starts it (the desktop entry's Exec
# line, found on PATH, in the launcher's own folder) the program keeps its
# files in the per-user data folder, which it creates; started from a
# terminal it keeps them in the folder it is started in, or in --data-dir.
#   desktop_entry.sh PROGRAM SCREENSHOT_DIR BUILD_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$1" "$2"
build=$3

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install failed"; }
entries=("$prefix"/share/applications/*.desktop)
[[ ${#entries[@]} == 1 && -f ${entries[0]} ]] || fail "expected one desktop entry, found: ${entries[*]}"
exec_line=$(sed -n 's/^Exec=//p' "${entries[0]}")
[[ $exec_line != *%* ]] || fail "Exec line with field codes this test does not expand: $exec_line"
read -ra command <<<"$exec_line"

export HOME=$work/home
unset XDG_DATA_HOME
mkdir "$HOME"
user_data=$HOME/.local/share/Lendvault
launcher=$work/launcher
mkdir "$launcher"

# Starts the program by `command` in folder $1 with the installed programs
# first on PATH, and waits for its window: sets $app and $win.
start_in() {
    local folder=$1
    shift
    (cd "$folder" && PATH="$prefix/bin:$PATH" exec "$@") &
    app=$!
    E2E_PIDS+=("$app")
    win=$(wait_window "Lendvault v.1.0" 60)
    sleep 0.5
}

close_and_wait() {
    close_window "$win"
    wait_exit "$app" 60
    [[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
}

# Fails unless folder $1 holds the seven category files and nothing else.
expect_register() {
    local f
    for f in "${CATEGORY_FILES[@]}"; do
        [[ -f $1/$f ]] || fail "$f not in $1 ($2)"
    done
    expect_no_temporaries "$1"
}

expect_empty() {
    [[ -z $(ls -A "$1") ]] || fail "$1 is not empty ($2): $(ls -A "$1")"
}

start_display

# The first start from the desktop makes the per-user folder.
[[ ! -e $user_data ]] || fail "$user_data exists before the first start"
start_in "$launcher" "${command[@]}"
[[ -d $user_data ]] || fail "the desktop start did not create $user_data"
close_and_wait
expect_register "$user_data" "desktop start"
expect_empty "$launcher" "desktop start"
expect_empty "$data" "desktop start"

# The next start from the desktop reads what lies there.
: >"$user_data/books.db"
record "$user_data/books.db" "Мастер и Маргарита" "Роман, твёрдый переплёт" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
cp "$user_data/books.db" "$work/books.db"
start_in "$launcher" "${command[@]}"
click_at "$win" 401 284          # "Книги"
click_at "$win" 60 30            # the first entry
click_at "$win" 350 34           # the description field
copied=$(copy_focused_text)
[[ $copied == "Роман, твёрдый переплёт" ]] || fail "the desktop start shows '$copied', not the record of $user_data"
screenshot "$shots/e2e-desktop-entry.png"
close_and_wait
cmp -s "$work/books.db" "$user_data/books.db" || fail "books.db of $user_data changed"
expect_empty "$launcher" "second desktop start"

# From a terminal: the current folder, or the folder --data-dir names.
start_in "$data" lendvault
close_and_wait
expect_register "$data" "terminal start"
start_in "$launcher" lendvault --data-dir "$work/stick/register"
close_and_wait
expect_register "$work/stick/register" "--data-dir start"
expect_empty "$launcher" "--data-dir start"
cmp -s "$work/books.db" "$user_data/books.db" || fail "a terminal start changed $user_data"

echo "desktop entry: per-user folder created and used; terminal starts use their folder"
