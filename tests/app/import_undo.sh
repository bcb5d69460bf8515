#!/usr/bin/env bash
# The round trip through a spreadsheet and the import's undo, as a user runs
# them: export, change one cell, import back with --replace, export again;
# then --undo-import, and its refusals when something changed since.
# Usage: import_undo.sh PROGRAM
set -euo pipefail
program=$1
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
cd "$work"

# run STATUS COMMAND...: the program ends with STATUS.
run() {
    local status=$1 rc=0
    shift
    "$program" --data-dir reg "$@" >out 2>err || rc=$?
    [[ $rc == "$status" ]] || { fail "$*: status $rc, not $status"; sed 's/^/    /' out err >&2; }
}

printf 'category,name,description,person,phone,date\r\n' >header.csv
{
    cat header.csv
    printf 'books.db,Идиот,,Петров,,01.02.2024\r\n'
    printf 'books.db,Война и мир,"Том 1, том 2",Иванов,111,\r\n'
    printf 'books.db,Идиот,,Петров,,01.02.2024\r\n'
    printf 'disk.db,Диск,,Оля,,\r\n'
} >start.csv
run 0 --import start.csv
cp reg/books.db books.before
cp reg/disk.db disk.before

# The spreadsheet's edit: one cell, and the disk's row left out, so that the
# file names the books alone.
run 0 --export exported.csv
sed 's/,Иванов,/,Сидоров,/' exported.csv | grep -v '^disk\.db,' >edited.csv
run 0 --import edited.csv --replace
grep -q '^Imported 3 of 3 records from edited.csv\.$' out || fail "--replace: $(cat out)"
run 0 --export again.csv
# The export is the edited file, the disk's row where it was: nothing doubled.
sed 's/,Иванов,/,Сидоров,/' exported.csv >expected.csv
cmp -s again.csv expected.csv || fail "the export after --replace differs: $(diff expected.csv again.csv)"
cmp -s reg/disk.db disk.before || fail "disk.db, not named in the file, changed"
[[ $(grep -c ',удалено,books.db,Война и мир,' reg/lendvault-history.csv) == 1 ]] ||
    fail "the history does not hold the replaced record once: $(cat reg/lendvault-history.csv)"

# Undo of the replacement: the books as they were, byte for byte; then
# nothing is left to undo.
run 0 --undo-import
grep -q '^books.db: the last import was undone\.$' out || fail "--undo-import said: $(cat out)"
cmp -s reg/books.db books.before || fail "--undo-import of --replace did not put the books back"
cmp -s reg/disk.db disk.before || fail "--undo-import of --replace touched disk.db"
! grep -q ',удалено,books.db,Война и мир,' reg/lendvault-history.csv ||
    fail "the history still holds the record --undo-import put back"
run 1 --undo-import
grep -q '^lendvault: no import to undo$' err || fail "a second --undo-import said: $(cat err)"

# Undo of an addition, in both categories it wrote.
{ cat header.csv; printf 'books.db,Дрель,,Пётр,,\r\ndisk.db,Второй,,,,\r\n'; } >more.csv
run 0 --import more.csv
run 0 --undo-import
cmp -s reg/books.db books.before && cmp -s reg/disk.db disk.before || fail "--undo-import left added records"

# Refused when a file changed since: nothing is written.
run 0 --import more.csv
head -c 180 books.before >>reg/books.db
cp reg/books.db books.changed
cp reg/disk.db disk.changed
run 1 --undo-import
grep -q '^lendvault: books.db was changed since the last import; nothing was undone$' err ||
    fail "--undo-import after a change said: $(cat err)"
cmp -s reg/books.db books.changed && cmp -s reg/disk.db disk.changed || fail "a refused --undo-import wrote"

# A replacement that would leave a row out imports nothing.
long=$(printf 'Ж%.0s' $(seq 60))
{ cat header.csv; printf 'books.db,%s,,,,\r\nbooks.db,Идиот,,,,\r\n' "$long"; } >too-long.csv
run 1 --import too-long.csv --replace
grep -q 'with --replace every row must be imported' err || fail "--replace with a row left out said: $(cat err)"
cmp -s reg/books.db books.changed || fail "--replace with a row left out wrote"

run 2 --replace
grep -q -- '--replace goes with --import' err || fail "--replace alone said: $(cat err)"
run 2 --undo-import --import more.csv
run 1 --export reg/lendvault-last-import.txt
grep -q "that is the register's own lendvault-last-import.txt" err || fail "an export over the import's memory said: $(cat err)"

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "import undo: all checks passed"
