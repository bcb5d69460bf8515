#!/usr/bin/env bash
# Faults of the file system met by the real program: the user is told which
# file and why, nothing already on disk is lost, and Retry succeeds once the
# cause is gone. A category without changes loses nothing when its file
# cannot be written, and is not reported. Permission faults run the program as "nobody", for root's
# DAC override would hide them.
#   faults.sh PROGRAM SCREENSHOT_DIR CASE
#   CASE: readonly_folder | directory | unreadable | disk_full
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
case=$3
chmod 755 "$work"

fresh_data() {
    chmod -R u+rwX "$data" 2>/dev/null || true
    rm -rf "$data" "$work/old" "$work/new"
    mkdir "$data"
    prepare_changed_files "$data" "$work/old" "$work/new"
    chown -R 65534:65534 "$data"
}

# Starts the program over $data, as nobody when $1 is "nobody", under the
# launcher "$@" otherwise; its pid goes to $app, its window id to $win.
launch() {
    local who=$1; shift
    if [[ $who == nobody ]]; then
        start_program as_nobody "$work/runtime"
    else
        start_program "$@"
    fi
}

# Waits for the program's message box, saves a screenshot of it as
# e2e-fault-$1.png and checks that its text names every file in $2 (a
# space-separated list) with reason $3.
expect_box() {
    local shot=$1 files=$2 reason=$3 box text f
    box=$(wait_ready "Lendvault")
    screenshot "$shots/e2e-fault-$shot.png"
    text=$(message_text "$box")
    for f in $files; do
        grep -qF "«$f» — $reason" <<<"$text" || fail "$shot: the box does not say «$f» — $reason: $text"
    done
    BOX=$box
}

expect_exit() {
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "$1: exit status $EXIT_STATUS"
}

# The box told at once of a change that file $2 did not take, for reason
# $3, saved as e2e-fault-$1.png.
expect_change_box() {
    local box text
    box=$(wait_ready "Lendvault")
    screenshot "$shots/e2e-fault-$1.png"
    text=$(message_text "$box")
    grep -qF "Не удалось сохранить изменение в файле «$2»: $3." <<<"$text" || fail "$1: the box says: $text"
}

# The box $BOX names none of the category files but $1.
expect_box_names_only() {
    local text f
    text=$(message_text "$BOX")
    for f in "${CATEGORY_FILES[@]}"; do
        [[ $f == "$1" ]] && continue
        ! grep -qF "«$f»" <<<"$text" || fail "the box names $f, which lost nothing: $text"
    done
}

# Adds a record named $3 in the category whose switch button is at x $1,
# whose entry dialog is $2.
add_record() {
    click_at "$win" "$1" 284
    click_at "$win" 621 32           # "Добавить"
    wait_ready "$2" >/dev/null
    type_text "$3"
    key Return
}

# unsaved_addition SHOT X DIALOG NAME FILE REASON: adds a record named NAME
# (see add_record) that its FILE does not take, for REASON; the box says so
# at once and is put off, the close's box then names FILE alone (screenshots
# e2e-fault-SHOT-addition.png and e2e-fault-SHOT.png), and stays open.
unsaved_addition() {
    local shot=$1 x=$2 dialog=$3 name=$4 file=$5 reason=$6
    add_record "$x" "$dialog" "$name"
    expect_change_box "$shot-addition" "$file" "$reason"
    key Escape                       # go on without saving it
    wait_window_gone "Lendvault"
    close_window "$win"
    expect_box "$shot" "$file" "$reason"
    expect_box_names_only "$file"
}

# The six files other than $1 hold their new bytes.
expect_others_saved() {
    local f
    for f in "${CATEGORY_FILES[@]}"; do
        [[ $f == "$1" ]] && continue
        cmp -s "$work/new/$f" "$data/$f" || fail "$f not saved while $1 failed"
    done
}

case $case in
readonly_folder)
    start_display open
    # Nothing changed: nothing is lost by the folder taking no file, and
    # the close says nothing.
    fresh_data
    chmod 555 "$data"
    launch nobody
    close_window "$win"
    expect_exit "unchanged register in a read-only folder"
    expect_files "$data" "$work/old" "unchanged, read-only folder"
    expect_no_temporaries "$data"
    # SIGTERM saves as the close does, without a word.
    quiet_nobody() { as_nobody "$@" 2>"$work/stderr"; }
    launch root quiet_nobody "$work/runtime"
    program_pid=$(pgrep -P "$app")
    [[ -n $program_pid ]] || fail "no program under $app"
    kill -TERM "$program_pid"
    expect_exit "SIGTERM, unchanged register in a read-only folder"
    ! grep -q '^lendvault: ' "$work/stderr" || fail "SIGTERM reported: $(cat "$work/stderr")"
    expect_files "$data" "$work/old" "SIGTERM, unchanged, read-only folder"

    # An addition the folder cannot take (books.db has a partial tail, so
    # it is replaced): told at once, then at close, alone.
    fresh_data
    chmod 555 "$data"
    launch nobody
    unsaved_addition readonly-folder 401 Add5 "Read-only books" books.db "нет доступа"
    expect_files "$data" "$work/old" "read-only folder"
    expect_no_temporaries "$data"
    # Cancel keeps the window open and the data in memory.
    key Escape
    wait_window_gone "Lendvault"
    kill -0 "$app" 2>/dev/null || fail "the program ended on Cancel"
    xdotool search --onlyvisible --name '^Lendvault v\.1\.0$' >/dev/null || fail "main window gone on Cancel"
    close_window "$win"
    expect_box readonly-folder-again books.db "нет доступа"
    chmod 755 "$data"
    key Return
    expect_exit "retry after the folder became writable"
    cp "$work/new/books.db" "$work/old/books.db"
    record "$work/old/books.db" "Read-only books" "" "" "" ""
    expect_files "$data" "$work/old" "retry"
    ;;

directory)
    start_display
    # A directory where a category file should be, from the start: reported
    # at start-up, left alone at close.
    fresh_data
    rm "$data/books.db"
    mkdir "$data/books.db"
    echo keep >"$data/books.db/inside"
    launch root
    expect_box directory-at-start books.db "на месте файла находится папка"
    key Return
    wait_window_gone "Lendvault"
    close_window "$win"
    # A box at this close would hold the program up past the limit.
    expect_exit "close with a directory loaded"
    [[ -d "$data/books.db" && "$(cat "$data/books.db/inside")" == keep ]] || fail "the directory was touched"
    expect_others_saved books.db

    # A file replaced by a directory while the program runs: the save of
    # that category fails, the rest are saved, and Retry after the
    # directory is gone writes it.
    fresh_data
    launch root
    mv "$data/dolg.db" "$work/dolg.db.moved"
    mkdir "$data/dolg.db"
    echo keep >"$data/dolg.db/inside"
    close_window "$win"
    expect_box directory-at-close dolg.db "на месте файла находится папка"
    [[ "$(cat "$data/dolg.db/inside")" == keep ]] || fail "the directory was touched"
    expect_others_saved dolg.db
    expect_no_temporaries "$data"
    rm -r "$data/dolg.db"
    key Return
    expect_exit "retry after the directory was removed"
    expect_files "$data" "$work/new" "retry"
    cmp -s "$work/dolg.db.moved" "$work/old/dolg.db" || fail "the moved file changed"
    ;;

unreadable)
    start_display open
    # No read permission: reported at start-up, never overwritten.
    fresh_data
    chmod 000 "$data/books.db"
    launch nobody
    expect_box unreadable-at-start books.db "нет доступа"
    key Return
    wait_window_gone "Lendvault"
    close_window "$win"
    # A box at this close would hold the program up past the limit.
    expect_exit "close with an unreadable file"
    [[ $(stat -c %a "$data/books.db") == 0 ]] || fail "books.db lost its mode"
    chmod 600 "$data/books.db"
    cmp -s "$work/old/books.db" "$data/books.db" || fail "the unreadable file was changed"
    expect_others_saved books.db
    expect_no_temporaries "$data"

    # Readable but not writable, unchanged: nothing is lost by leaving it
    # as it is (its partial tail uncut), and nothing is said.
    fresh_data
    chmod 444 "$data/books.db"
    launch nobody
    close_window "$win"
    expect_exit "close with a read-only file, unchanged"
    cmp -s "$work/old/books.db" "$data/books.db" || fail "the read-only file was changed"
    expect_others_saved books.db

    # An addition to it: the save fails, Retry after chmod succeeds and the
    # file keeps its new mode.
    fresh_data
    chmod 444 "$data/books.db"
    launch nobody
    unsaved_addition read-only-file 401 Add5 "Read-only file" books.db "нет доступа"
    cmp -s "$work/old/books.db" "$data/books.db" || fail "the read-only file was changed"
    expect_others_saved books.db
    expect_no_temporaries "$data"
    chmod 640 "$data/books.db"
    key Return
    # chmod stamps the file's change time: the program cannot tell it from
    # another program's write, and asks; reading the file again keeps its
    # records and puts the addition behind them.
    box=$(wait_ready "Lendvault")
    grep -qF "Файл «books.db» изменён на диске" <<<"$(message_text "$box")" || fail "no question after chmod"
    key Return
    expect_exit "retry after chmod"
    record "$work/new/books.db" "Read-only file" "" "" "" ""
    expect_files "$data" "$work/new" "retry"
    [[ $(stat -c %a "$data/books.db") == 640 ]] || fail "books.db lost its mode"
    ;;

disk_full)
    start_display
    # 30 records, more than the 4 KiB the program may write to a file.
    fill_video() {
        local i
        for i in $(seq 30); do
            record "$data/video.db" "Фильм $i" "Описание $i" "Зритель $i" "$i" "$i.01.2027"
        done
        cp "$data/video.db" "$work/old/video.db"
        cp "$data/video.db" "$work/new/video.db"
    }
    # The program ignores SIGXFSZ, so the limit makes write() fail with
    # EFBIG, as a full disk makes it fail with ENOSPC.
    limited=(bash -c 'ulimit -S -f 4; exec "$0"')

    # Nothing changed in video.db: it is not written, and nothing is said.
    fresh_data
    fill_video
    launch root "${limited[@]}"
    close_window "$win"
    expect_exit "unchanged register on a full disk"
    expect_files "$data" "$work/new" "unchanged, full disk"

    # An addition that does not fit: told at once, then at close; Retry
    # once there is room again.
    fresh_data
    fill_video
    launch root "${limited[@]}"
    unsaved_addition disk-full 342 Add3 "Full disk" video.db "файл слишком большой"
    cmp -s "$work/old/video.db" "$data/video.db" || fail "video.db changed by the failed save"
    expect_others_saved video.db
    expect_no_temporaries "$data"
    prlimit --pid "$app" --fsize=unlimited:unlimited
    key Return
    expect_exit "retry with room again"
    record "$work/new/video.db" "Full disk" "" "" "" ""
    expect_files "$data" "$work/new" "retry"
    ;;

*)
    fail "unknown case $case"
    ;;
esac
expect_no_temporaries "$data"
echo "fault $case: reported, nothing lost, retry saved"
