#!/usr/bin/env bash
# The program is killed with SIGKILL at every step of the save at close:
# after a temporary file is written, after it is synced and closed, after it
# is renamed into place. strace stops the process on entry to the next call
# of the save and kills it there. After every kill
# each of the seven files holds its old bytes or its new ones (the earlier
# categories new, the later ones old), and the next start loads cleanly,
# removes the temporary file and saves the new bytes.
#   crash_during_save.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"

start_display

# Starts the program over $data (under "$@" when given), waits for its window
# and closes it with the close box; the pid is left in $app.
run_and_close() {
    start_program "$@"
    close_window "$win"
    wait_exit "$app"
}

fresh_data() {
    rm -rf "$data" "$work/old" "$work/new"
    mkdir "$data"
    prepare_changed_files "$data" "$work/old" "$work/new"
}

# One undisturbed save under strace gives the steps to kill at: for every
# fsync and rename of the program's main thread, which category it belongs
# to and its count among calls of the same name in that thread. (The calls
# between creating a temporary file and syncing it are made by other parts
# of the program too, so they are no steady mark.)
# LeakSanitizer cannot work under ptrace: traced runs check no leaks (the
# killed ones never reach their exit anyway; the restarts check them).
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace)
fresh_data
trace=$work/trace
run_and_close "${traced[@]}" -f -qq -y -o "$trace" -e signal=none -e trace=fsync,rename
[[ $EXIT_STATUS -eq 0 ]] || fail "undisturbed run exited with $EXIT_STATUS"
expect_files "$data" "$work/new" "undisturbed save"
main=$(grep -m1 -E 'rename\(.*\.db"' "$trace" | awk '{print $1}')
[[ -n "$main" ]] || fail "no rename of a category file traced"

steps=()       # "syscall when category phase"
declare -A seen=()
category=""
while read -r pid call; do
    [[ "$pid" == "$main" ]] || continue
    name=${call%%(*}
    seen[$name]=$(( ${seen[$name]:-0} + 1 ))
    file=$(grep -o -E '\.?(disk|dolg|video|books|diskets|kasets|diff)\.db' <<<"$call" | head -n1 || true)
    file=${file#.}
    case $name in
        fsync) if [[ -n "$file" ]]; then phase=written; else phase=renamed; file=$category; fi ;;
        rename) phase=synced ;;
    esac
    [[ -n "$file" ]] || continue
    category=$file
    steps+=("$name ${seen[$name]} $file $phase")
done <"$trace"
# Each written file's fsync and the folder's after it; a replaced file's
# rename too (a new file takes its name with renameat2, not traced). A file
# that holds its category already is not written.
written=0
for f in "${CATEGORY_FILES[@]}"; do
    cmp -s "$work/old/$f" "$work/new/$f" || written=$((written + 1))
done
(( written > 0 && ${#steps[@]} >= 2 * written )) || fail "only ${#steps[@]} save steps traced for $written files"

index_of() {
    local i
    for i in "${!CATEGORY_FILES[@]}"; do
        [[ "${CATEGORY_FILES[$i]}" == "$1" ]] && { echo "$i"; return; }
    done
    fail "unknown file $1"
}

for step in "${steps[@]}"; do
    read -r name when file phase <<<"$step"
    fresh_data
    run_and_close "${traced[@]}" -f -qq -o /dev/null -e signal=none -e trace="$name" \
        -e inject="$name:signal=SIGKILL:when=$when"
    [[ $EXIT_STATUS -eq 137 ]] || fail "$step: exit status $EXIT_STATUS, expected a kill"

    # Earlier categories saved, later ones untouched, the killed one new
    # only once its rename is done.
    killed=$(index_of "$file")
    for i in "${!CATEGORY_FILES[@]}"; do
        f=${CATEGORY_FILES[$i]}
        if (( i < killed )) || { (( i == killed )) && [[ $phase == renamed ]]; }; then
            expected=$work/new/$f
        else
            expected=$work/old/$f
        fi
        if [[ -e "$expected" ]]; then
            cmp -s "$expected" "$data/$f" || fail "$step: $f holds neither the expected old nor new bytes"
        else
            [[ ! -e "$data/$f" ]] || fail "$step: $f was created before its turn"
        fi
    done
    temps=$(find "$data" -name ".*.tmp" | wc -l)
    if [[ $phase == renamed ]]; then
        (( temps == 0 )) || fail "$step: temporary file left after the rename"
    else
        (( temps == 1 )) || fail "$step: $temps temporary files, expected the one being written"
    fi

    # The next start: no message about any file, the temporary file gone
    # while the window is up, and the close writes the new bytes.
    start_program
    expect_no_dialog "$app" "Lendvault"
    expect_no_temporaries "$data"
    close_window "$win"
    wait_exit "$app"
    [[ $EXIT_STATUS -eq 0 ]] || fail "$step: restart exited with $EXIT_STATUS"
    expect_files "$data" "$work/new" "$step, after restart"
    expect_no_temporaries "$data"
    echo "killed at $name #$when ($file $phase): files intact, restart clean"
done
echo "crash during save: ${#steps[@]} kill points, every file old or new, every restart clean"
