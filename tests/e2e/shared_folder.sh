#!/usr/bin/env bash
# Files changed under the program by someone else.
#   shared_folder.sh PROGRAM SCREENSHOT_DIR
# 1. A shared folder (world-writable, sticky): the program, run as "nobody",
#    found no disk.db at start; another user then puts a link named disk.db
#    there, leading to a file of nobody's. Closing must never write through
#    the link: the file it leads to is unchanged, whatever the machine's
#    fs.protected_symlinks says, and the link stays.
#    A link another user put there before the start is refused at start-up
#    as unreadable, and never written through.
# 2. A category whose file could not be read at start: an addition to it is
#    reported at once; once the file is readable, Retry writes it.
# 3. A register a group shares, opened and closed by another member: the
#    files it did not need to write keep their owner, the one it rewrote
#    keeps its group.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
chmod 755 "$work"
start_display open

echo "fs.protected_symlinks = $(cat /proc/sys/fs/protected_symlinks 2>/dev/null || echo unknown)"
shared=$work/shared
mkdir "$shared"
chmod 1777 "$shared"
runtime=$work/runtime
mkdir -p "$runtime"
victim=$runtime/victim
printf 'ssh-ed25519 AAAA... nobody@host\n' >"$victim"
chown 65534:65534 "$victim"
chmod 600 "$victim"
cp "$victim" "$work/victim.before"

(cd "$shared" && as_nobody "$runtime" "$program") &
app=$!
E2E_PIDS+=("$app")
win=$(wait_window "Lendvault v.1.0" 60)
# Another user: neither nobody nor the folder's owner.
setpriv --reuid=4242 --regid=4242 --clear-groups ln -s "$victim" "$shared/disk.db"

# Nothing of this run is in disk.db, so the close leaves the link alone
# without a question (with fs.protected_symlinks on, following the link is
# refused outright).
close_window "$win"
wait_exit "$app" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
cmp -s "$victim" "$work/victim.before" || fail "the file behind the link was written"
[[ -L "$shared/disk.db" && $(readlink "$shared/disk.db") == "$victim" ]] || fail "the link was replaced"
for f in "${CATEGORY_FILES[@]}"; do
    [[ $f == disk.db ]] || [[ -f "$shared/$f" ]] || fail "$f was not written"
done
echo "link swapped into a shared folder: its target unchanged"

rm -f "$shared"/*.db
setpriv --reuid=4242 --regid=4242 --clear-groups ln -s "$victim" "$shared/disk.db"
(cd "$shared" && as_nobody "$runtime" "$program") &
app=$!
E2E_PIDS+=("$app")
box=$(wait_ready "Lendvault")
text=$(message_text "$box")
grep -qF "«disk.db» — нет доступа" <<<"$text" || fail "the start-up report says: $text"
key Return
wait_window_gone "Lendvault"
win=$(wait_window "Lendvault v.1.0" 60)
close_window "$win"
wait_exit "$app" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
cmp -s "$victim" "$work/victim.before" || fail "the file behind another user's link was written"
[[ -L "$shared/disk.db" ]] || fail "the link was replaced"
echo "link planted before the start in a shared folder: refused, its target unchanged"

# 2. Unreadable at start, then an addition.
cd "$data"
mkdir books.db
start_program
wait_ready "Lendvault" >/dev/null
key Return                       # the start-up report
wait_window_gone "Lendvault"
click_at "$win" 401 284          # "Книги"
click_at "$win" 621 32           # "Добавить"
wait_ready "Add5" >/dev/null
type_text "Unreadable books"
key Return
box=$(wait_ready "Lendvault")
screenshot "$shots/e2e-unreadable-addition.png"
text=$(message_text "$box")
grep -qF "«books.db»" <<<"$text" && grep -qF "не удалось прочитать" <<<"$text" \
    || fail "the addition's box says: $text"
rmdir books.db
key Return                       # Retry: the file is read again and written
wait_window_gone "Lendvault"
record "$work/books.expected" "Unreadable books" "" "" "" ""
cmp -s "$work/books.expected" books.db || fail "books.db does not hold the addition after Retry"
close_window "$win"
wait_exit "$app" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
cmp -s "$work/books.expected" books.db || fail "books.db changed at close"
echo "addition to an unreadable category: told at once, written on Retry"

# 3. A group's register: folder and files root:4343, group-writable; nobody
# as a member of 4343 opens and closes it without a change.
group=$work/group
mkdir "$group"
record "$group/dolg.db" "Дрель" "Bosch" "Сосед" "" ""
record "$group/books.db" "Словарь" "" "Сидорова" "" ""
printf 'tail' >>"$group/books.db"
chown -R 0:4343 "$group"
# Not set-group-ID: a new file takes the writer's own group, and is given
# the old file's.
chmod 775 "$group"
chmod 664 "$group"/*.db
(cd "$group" && NOBODY_GROUPS=4343 as_nobody "$runtime" "$program") &
app=$!
E2E_PIDS+=("$app")
win=$(wait_window "Lendvault v.1.0" 60)
close_window "$win"
wait_exit "$app" 60
[[ $EXIT_STATUS -eq 0 ]] || fail "exit status $EXIT_STATUS"
[[ $(stat -c '%u:%g %a' "$group/dolg.db") == "0:4343 664" ]] \
    || fail "dolg.db, unchanged, is now $(stat -c '%u:%g %a' "$group/dolg.db")"
[[ $(stat -c '%u:%g %a' "$group/books.db") == "65534:4343 664" ]] \
    || fail "books.db, its tail cut, is now $(stat -c '%u:%g %a' "$group/books.db")"
[[ $(stat -c %s "$group/books.db") == 180 ]] || fail "books.db keeps its tail"
echo "a group's register opened by another member: owners kept where nothing was written, the group everywhere"
