#!/usr/bin/env bash
# The command line of the real program, with no display at all: what each
# option prints on which stream and the status it ends with. Had one of them
# tried to open a window it would end with the no-display status 1 instead.
# Usage: command_line.sh PROGRAM VERSION
set -euo pipefail
program=$1 version=$2
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/xdg
touch "$work/a-file"
failures=0

# check_both STATUS OUT_PATTERN ERR_PATTERN COMMAND...: COMMAND ends with
# STATUS and each stream has a line matching its pattern (extended regex),
# or is empty where the pattern is "-".
check_both() {
    local status=$1 out=$2 err=$3
    shift 3
    local rc=0 problem=
    (cd "$work" && timeout 20 "$@") >"$work/out" 2>"$work/err" || rc=$?
    if [[ $rc != "$status" ]]; then
        problem="status $rc, not $status"
    else
        for stream in out err; do
            local pattern=${!stream}
            if [[ $pattern == - ]]; then
                [[ ! -s $work/$stream ]] || problem="std$stream not empty"
            elif ! grep -Eq -- "$pattern" "$work/$stream"; then
                problem="no line matching '$pattern' on std$stream"
            fi
        done
    fi
    if [[ -n $problem ]]; then
        echo "FAIL: $*: $problem" >&2
        sed 's/^/    out: /' "$work/out" >&2
        sed 's/^/    err: /' "$work/err" >&2
        failures=$((failures + 1))
    else
        echo "ok: $* -> $rc"
    fi
}

# check STATUS STREAM PATTERN [ARGS...]: the program ends with STATUS and
# prints a line matching PATTERN on STREAM (out or err), and nothing on the
# other stream.
check() {
    local status=$1 stream=$2 pattern=$3
    shift 3
    if [[ $stream == out ]]; then
        check_both "$status" "$pattern" - "$program" "$@"
    else
        check_both "$status" - "$pattern" "$program" "$@"
    fi
}

# status stream  pattern                                     arguments
check 0 out "^Usage: lendvault \[options\]$"                 --help
check 0 out "^ +--data-dir <DIR> "                          -h
check 0 out "$XDG_DATA_HOME/Lendvault"                      --help
for option in "--export <FILE>" --for-spreadsheet "--import <FILE>" --force --user-data; do
    check 0 out "^ +$option "                               --help
done
check 0 out "^Lendvault ${version//./\\.}$"                 --version
check 0 out "^Lendvault ${version//./\\.}$"                 -v
check 2 err "^lendvault: Unknown option 'no-such-option'\.$" --no-such-option
check 2 err "^Try 'lendvault --help' for more information\.$" -x
check 2 err "Missing value after '--data-dir'"              --data-dir
check 2 err "needs the name of a folder"                    --data-dir ""
check 2 err "unexpected argument 'stray'"                   stray
check 2 err "give one of them"                              --data-dir "$work/d" --user-data
check 1 err "cannot use '$work/a-file' as the data folder: Not a directory" --data-dir "$work/a-file"
# QApplication's own options are not mistakes, with one dash or two, and a
# separate value is not taken for a stray argument: each start goes as far as
# looking for a display.
check 1 err "no display"                                    -session 1a2b
check 1 err "no display"                                    -platform offscreen --session 1a2b -display :9
check 1 err "no display"                                    --style=fusion -reverse
# Every option of Qt's and of its platform plugins (xcb, wayland, offscreen,
# eglfs, vnc…), with its value where it takes one, goes to Qt: none is taken
# for a run of short options or a mistake.
for option in "-platform xcb" "-platformpluginpath /nowhere" "-platformtheme gtk3" "-plugin evdevtouch" \
    "-qwindowgeometry 100x100" "-qwindowicon x.png" "-qwindowtitle T" "-reverse" "-session 1a2b" \
    "-style fusion" "-stylesheet x.qss" "-widgetcount" "-display :9" "-name n" "-title t" \
    "-visual 0x21" "-ncols 16" "-cmap" "-nograb" "-dograb" "-sync" "-geometry 10x10" "-icon x.png" \
    "-fn fixed" "-font fixed" "-bg red" "-background red" "-fg blue" "-foreground blue" "-btn grey" \
    "-button grey" "-im ibus" "-inputstyle onthespot" "-qmljsdebugger port:1" "-testability" \
    "-style=fusion"; do
    # shellcheck disable=SC2086
    check 0 out "^Lendvault ${version//./\\.}$"            $option --version
done
# The program's own options read with one dash too.
check 1 err "no display"                                    -data-dir "$work/one-dash"
[[ -d $work/one-dash ]] || { echo "FAIL: -data-dir did not create its folder" >&2; failures=$((failures + 1)); }

# A data folder named or the per-user one is created, parents and all, before
# the display is looked for; with no option nothing is created.
check 1 err "no display"                                    --data-dir "$work/new/register"
[[ -d $work/new/register ]] || { echo "FAIL: --data-dir did not create its folder" >&2; failures=$((failures + 1)); }
check 1 err "no display"                                    --user-data
[[ -d $XDG_DATA_HOME/Lendvault ]] || { echo "FAIL: --user-data did not create $XDG_DATA_HOME/Lendvault" >&2; failures=$((failures + 1)); }
[[ $(stat -c %a "$XDG_DATA_HOME/Lendvault" 2>/dev/null) == 700 ]] \
    || { echo "FAIL: --user-data made its folder $(stat -c %a "$XDG_DATA_HOME/Lendvault" 2>&1), not 700" >&2; failures=$((failures + 1)); }
rm -rf "$XDG_DATA_HOME"
check 1 err "no display"
[[ ! -e $XDG_DATA_HOME ]] || { echo "FAIL: a start without options created $XDG_DATA_HOME" >&2; failures=$((failures + 1)); }

# Export and import: no display either, each within the folder's lock.
reg=$work/register
check 0 out "^Exported 0 records to $work/empty\.csv\.$"   --data-dir "$reg" --export "$work/empty.csv"
[[ $(cat "$work/empty.csv") == $'category,name,description,person,phone,date\r' ]] ||
    { echo "FAIL: an empty register does not export as the header alone" >&2; failures=$((failures + 1)); }
printf 'category,name,description,person,phone,date\r\nbooks.db,Книга,"Том 1, том 2",Иванов,123,01.01.2000\r\n' >"$work/one.csv"
check 0 out "^Imported 1 of 1 records from $work/one\.csv\.$" --data-dir "$reg" --import "$work/one.csv"
check 0 out "^Exported 1 records to $work/back\.csv\.$"    --data-dir "$reg" --export "$work/back.csv"
cmp -s "$work/one.csv" "$work/back.csv" || { echo "FAIL: the imported row does not export as it came" >&2; failures=$((failures + 1)); }
check 2 err "goes with --import"                            --force --export "$work/x.csv"
check 2 err "cannot be given together"                      --export "$work/x.csv" --import "$work/one.csv"
check 2 err "Missing value after '--import'"                --import
check 1 err "missing\.csv: cannot be read; nothing was imported" --data-dir "$reg" --import "$work/missing.csv"
check 1 err "the file is empty"                             --data-dir "$reg" --import "$work/a-file"
printf "name,category\n" >"$work/other.csv"
check 1 err "line 1 is not the header"                      --data-dir "$reg" --import "$work/other.csv"
# Another program holds the register: nothing is read or written.
cp "$reg/books.db" "$work/books.before"
flock --no-fork "$reg/.lendvault.lock" sleep 30 &
holder=$!
for _ in $(seq 50); do flock -n "$reg/.lendvault.lock" true || break; sleep 0.1; done
check 1 err "open in another Lendvault; nothing was imported" --data-dir "$reg" --import "$work/one.csv"
check 1 err "open in another Lendvault; nothing was exported" --data-dir "$reg" --export "$work/locked.csv"
kill "$holder"; wait "$holder" 2>/dev/null || true
cmp -s "$reg/books.db" "$work/books.before" || { echo "FAIL: a locked register was written" >&2; failures=$((failures + 1)); }
[[ ! -e $work/locked.csv ]] || { echo "FAIL: a locked register was exported" >&2; failures=$((failures + 1)); }
# A file read in many pieces: every row of it arrives, the last one too.
big=$work/many.csv
{ printf 'category,name,description,person,phone,date\r\n'
  for i in $(seq 6000); do printf 'diff.db,Запись %d,"строка 1\r\nстрока 2",Иванов,+7 495,01.01.2000\r\n' "$i"; done
  printf 'diff.db,Последняя,,,,'; } >"$big"
check 0 out "^Imported 6001 of 6001 records from $big\.$"  --data-dir "$work/many" --import "$big"
[[ $(stat -c %s "$work/many/diff.db") == $((6001 * 180)) ]] ||
    { echo "FAIL: the rows of a large import are not all in diff.db" >&2; failures=$((failures + 1)); }
# What a spreadsheet in a Russian locale writes: semicolons, Windows-1251,
# the Russian header and captions. That the file is read as Windows-1251 is
# said once.
printf 'Категория;Название;Описание;Кто;Телефон;Дата\r\nКниги;Война и мир;"Том 1; том 2";Ёлкин;;\r\nвзять в долг;Дрель;;Пётр;;\r\n' |
    iconv -f UTF-8 -t WINDOWS-1251 >"$work/sheet.csv"
check_both 0 "^Imported 2 of 2 records from sheet\.csv\.$" "^lendvault: sheet\.csv: read as Windows-1251$" \
    "$program" --data-dir "$work/sheet" --import sheet.csv
[[ $(grep -c . "$work/err") == 1 ]] || { echo "FAIL: more than the one notice on stderr" >&2; failures=$((failures + 1)); }
# `-` is standard output and standard input; the summary stays off the export.
check_both 0 "^books\.db,Война и мир,Том 1; том 2,Ёлкин,,"$'\r'"$" "^Exported 2 records to standard output\.$" \
    "$program" --data-dir "$work/sheet" --export -
cp "$work/out" "$work/stdout.csv"
check_both 0 "^Exported 2 records to $work/sheet-file\.csv\.$" - "$program" --data-dir "$work/sheet" --export "$work/sheet-file.csv"
cmp -s "$work/stdout.csv" "$work/sheet-file.csv" || { echo "FAIL: --export - differs from the file export" >&2; failures=$((failures + 1)); }
[[ ! -e $work/- ]] || { echo "FAIL: --export - made a file named -" >&2; failures=$((failures + 1)); }
check_both 0 "^Imported 2 of 2 records from standard input\.$" - \
    bash -c 'cat "$1" | "$2" --data-dir "$3" --import -' - "$work/stdout.csv" "$program" "$work/piped"
cmp -s "$work/sheet/books.db" "$work/piped/books.db" && cmp -s "$work/sheet/dolg.db" "$work/piped/dolg.db" ||
    { echo "FAIL: the import from standard input differs" >&2; failures=$((failures + 1)); }
# Standard output sent to one of the register's files is not written to.
check_both 1 - "standard output: that is the register's own dolg\.db; nothing was exported" \
    bash -c '"$1" --data-dir "$2" --export - >>"$2/dolg.db"' - "$program" "$work/piped"
cmp -s "$work/sheet/dolg.db" "$work/piped/dolg.db" || { echo "FAIL: --export - wrote into dolg.db" >&2; failures=$((failures + 1)); }
# For a spreadsheet: a byte order mark, semicolons, Russian; it comes back
# as it went, and the plain export is what it was.
check 0 out "^Exported 2 records to for-sheet\.csv\.$"      --data-dir "$work/sheet" --export for-sheet.csv --for-spreadsheet
[[ $(head -c 3 "$work/for-sheet.csv" | od -An -tx1) == " ef bb bf" ]] &&
    grep -q $'^Книги;Война и мир;"Том 1; том 2";Ёлкин;;\r$' "$work/for-sheet.csv" &&
    grep -q $'^Взять в долг;Дрель;;Пётр;;\r$' "$work/for-sheet.csv" ||
    { echo "FAIL: --for-spreadsheet wrote:" >&2; cat "$work/for-sheet.csv" >&2; failures=$((failures + 1)); }
check 0 out "^Imported 2 of 2 records from for-sheet\.csv\.$" --data-dir "$work/from-sheet" --import for-sheet.csv
check 0 out "^Exported 2 records to again\.csv\.$"         --data-dir "$work/from-sheet" --export again.csv --for-spreadsheet
cmp -s "$work/for-sheet.csv" "$work/again.csv" || { echo "FAIL: --for-spreadsheet export, import, export differ" >&2; failures=$((failures + 1)); }
check 0 out "^Exported 2 records to plain\.csv\.$"         --data-dir "$work/from-sheet" --export plain.csv
cmp -s "$work/stdout.csv" "$work/plain.csv" || { echo "FAIL: the plain export changed after a spreadsheet's round trip" >&2; failures=$((failures + 1)); }
check 2 err "goes with --export"                            --for-spreadsheet --import "$work/one.csv"

# Under a Russian locale the command line speaks Russian, the same words
# everywhere it speaks; under any other, English, as all the lines above.
ru=(env LC_ALL=ru_RU.UTF-8 "$program")
en=(env LC_ALL=en_US.UTF-8 "$program")
check_both 2 - "^lendvault: --force указывается вместе с --import\.$" "${ru[@]}" --force
check_both 0 "^Импортировано записей: 2 из 2, из sheet\.csv\.$" "^lendvault: sheet\.csv: прочитан как Windows-1251$" \
    "${ru[@]}" --data-dir "$work/sheet-ru" --import sheet.csv
check_both 0 "^books\.db,Война и мир," "^Экспортировано записей: 2, в стандартный вывод\.$" "${ru[@]}" --data-dir "$work/sheet-ru" --export -
check_both 0 "^ +--for-spreadsheet +С --export: " - "${ru[@]}" --help
# A start of the window that finds no display says why, in the same words.
check_both 1 - "^lendvault: no display to show the window on \(DISPLAY and WAYLAND_DISPLAY are not set\)$" "${en[@]}"
check_both 1 - "^lendvault: нет дисплея, на котором показать окно \(не заданы DISPLAY и WAYLAND_DISPLAY\)$" "${ru[@]}"
check_both 1 - "^lendvault: no display to show the window on \(cannot connect to DISPLAY=:975\)$" \
    env DISPLAY=:975 LC_ALL=en_US.UTF-8 "$program" --data-dir "$work/no-display"
check_both 1 - "^lendvault: нет дисплея, на котором показать окно \(не удалось подключиться к DISPLAY=:975\)$" \
    env DISPLAY=:975 LC_ALL=ru_RU.UTF-8 "$program" --data-dir "$work/no-display"
printf 'category,name,description,person,phone,date\nbooks.db,%s,,,,\nbooks.db,"open,,,,\n' "$(printf 'x%.0s' $(seq 51))" >"$work/unclosed.csv"
check_both 1 "^Импортировано записей: 0 из 2, из unclosed\.csv; не импортировано: 2\.$" \
    "^lendvault: unclosed\.csv:3: поле в кавычках не закрыто; не импортирована$" \
    "${ru[@]}" --data-dir "$work/sheet-ru" --import unclosed.csv
grep -q "^lendvault: unclosed\.csv:2: поле «Название» длиннее 50 знаков; не импортирована$" "$work/err" ||
    { echo "FAIL: a row's reason with its field and width is not in Russian" >&2; failures=$((failures + 1)); }
check_both 1 - "^lendvault: other\.csv: строка 1 — не заголовок category,name," "${ru[@]}" --data-dir "$work/sheet-ru" --import other.csv
# The import's own words, and the system's error said in them: English
# under an English locale, Russian under a Russian one.
mkdir -p "$work/a-folder"
check_both 1 - "^lendvault: $work/a-folder: not a regular file; nothing was imported$" \
    "${en[@]}" --data-dir "$work/sheet-ru" --import "$work/a-folder"
check_both 1 - "^lendvault: $work/a-folder: это не обычный файл; ничего не импортировано$" \
    "${ru[@]}" --data-dir "$work/sheet-ru" --import "$work/a-folder"
check_both 1 - "^lendvault: $work/a-folder: Is a directory; nothing was exported$" \
    "${en[@]}" --data-dir "$work/sheet-ru" --export "$work/a-folder"
check_both 1 - "^lendvault: $work/a-folder: Это папка; ничего не экспортировано$" \
    "${ru[@]}" --data-dir "$work/sheet-ru" --export "$work/a-folder"

# Qt's parser's own words too: its mistakes and the help's headings, in
# English under an English locale and in Russian under a Russian one.
while IFS='|' read -r args english russian; do
    # shellcheck disable=SC2086
    check_both 2 - "^lendvault: $english$" "${en[@]}" $args
    # shellcheck disable=SC2086
    check_both 2 - "^lendvault: $russian$" "${ru[@]}" $args
done <<'CASES'
--no-such-option|Unknown option 'no-such-option'\.|Неизвестный параметр «no-such-option»\.
-q --zz|Unknown options: q, zz\.|Неизвестные параметры: q, zz\.
--data-dir|Missing value after '--data-dir'\.|Нет значения после «--data-dir»\.
--help=yes|Unexpected value after '--help'\.|Лишнее значение после «--help»\.
CASES
check_both 2 - "^Try 'lendvault --help' for more information\.$" "${en[@]}" -x
check_both 2 - "^Подробнее: «lendvault --help»\.$" "${ru[@]}" -x
check_both 0 "^Usage: lendvault \[options\]$" - "${en[@]}" --help
check_both 0 "^Options:$" - "${en[@]}" --help
check_both 0 "^Использование: lendvault \[параметры\]$" - "${ru[@]}" --help
check_both 0 "^Параметры:$" - "${ru[@]}" --help
check_both 0 "^Ведёт личный учёт вещей" - "${ru[@]}" --help
# Every line of the Russian help says something in Russian, but for the
# lines an option's description goes on to, which may hold only names.
(cd "$work" && "${ru[@]}" --help) >"$work/help.ru"
if english=$(grep -Pv '\p{Cyrillic}|^$|^ {10,}' "$work/help.ru"); then
    echo "FAIL: lines of the Russian help with no Russian in them:" >&2
    echo "$english" | sed 's/^/    /' >&2
    failures=$((failures + 1))
else echo "ok: every line of the Russian help speaks Russian"; fi

# Rows that do not fit: listed on stderr, left out, status 1; --force cuts them.
long=$(printf 'x%.0s' $(seq 60))
printf 'category,name,description,person,phone,date\nbooks.db,%s,,,,\ncars.db,A,,,,\n' "$long" >"$work/bad.csv"
rc=0; (cd "$work" && "$program" --data-dir "$reg" --import bad.csv) >"$work/out" 2>"$work/err" || rc=$?
if [[ $rc != 1 ]] || ! grep -q '^Imported 0 of 2 records from bad.csv; 2 not imported\.$' "$work/out" ||
    ! grep -q '^lendvault: bad.csv:2: name is longer than 50 characters; not imported$' "$work/err" ||
    ! grep -q "^lendvault: bad.csv:3: unknown category 'cars.db'; not imported$" "$work/err"; then
    echo "FAIL: --import of rows that do not fit: status $rc" >&2; cat "$work/out" "$work/err" >&2; failures=$((failures + 1))
else echo "ok: lendvault --import bad.csv -> 1, rows listed"; fi
cmp -s "$reg/books.db" "$work/books.before" || { echo "FAIL: rows that do not fit were imported" >&2; failures=$((failures + 1)); }
rc=0; (cd "$work" && "$program" --data-dir "$reg" --import bad.csv --force) >"$work/out" 2>"$work/err" || rc=$?
if [[ $rc != 1 ]] || ! grep -q '^Imported 1 of 2 records from bad.csv, 1 of them cut to fit; 1 not imported\.$' "$work/out" ||
    [[ $(stat -c %s "$reg/books.db") != 360 ]]; then
    echo "FAIL: --import --force: status $rc" >&2; cat "$work/out" "$work/err" >&2; failures=$((failures + 1))
else echo "ok: lendvault --import bad.csv --force -> 1, the long row cut"; fi

# Neither an export nor an import touches one of the register's own files,
# by whatever name or link it is reached; one that is missing yet counts too.
own=$work/own
mkdir -p "$own"
cp "$reg/books.db" "$own/books.db"
ln -s books.db "$own/link-to-books"
ln "$own/books.db" "$own/hard-link-to-books"
ln -s video.db "$own/link-to-missing-video"
cp "$own/books.db" "$work/own.before"
for target in books.db ./books.db link-to-books hard-link-to-books video.db link-to-missing-video; do
    check 1 err "that is the register's own (books|video)\.db; nothing was exported" --data-dir "$own" --export "$own/$target"
done
# The lock file too: an export renamed over it would let a second window in.
check 1 err "that is the register's own \.lendvault\.lock; nothing was exported" --data-dir "$own" --export "$own/.lendvault.lock"
# And the journal, the only place a deleted record is kept.
check 1 err "that is the register's own lendvault-history\.csv; nothing was exported" --data-dir "$own" --export "$own/lendvault-history.csv"
for source in books.db link-to-books hard-link-to-books; do
    check 1 err "that is the register's own books\.db; nothing was imported" --data-dir "$own" --import "$own/$source"
done
(cd "$own" && "$program" --export books.db) >/dev/null 2>&1 && { echo "FAIL: an export over books.db in the current folder" >&2; failures=$((failures + 1)); }
cmp -s "$own/books.db" "$work/own.before" || { echo "FAIL: an export or import wrote over books.db" >&2; failures=$((failures + 1)); }
[[ ! -e $own/video.db ]] || { echo "FAIL: an export made video.db" >&2; failures=$((failures + 1)); }

# Only a regular file is imported: a device or a FIFO would never end while
# the register stays locked.
mkfifo "$work/fifo"
for source in /dev/zero "$work/fifo" "$work"; do
    check 1 err "^lendvault: $source: not a regular file; nothing was imported$" --data-dir "$reg" --import "$source"
done

# A category that cannot be read makes no export at all: it would be a
# backup without that category's records.
mkdir -p "$work/unreadable/dolg.db"
check 1 err "^lendvault: dolg\.db cannot be read \(.*\); nothing was exported$" --data-dir "$work/unreadable" --export "$work/partial.csv"
[[ ! -e $work/partial.csv ]] || { echo "FAIL: an export went on past an unreadable category" >&2; failures=$((failures + 1)); }

# The system's faults and signals, put in by strace at the import's reads of
# its file or at its fsync calls: the first fsync is that of disk.db's new
# file, the second the folder's after it is renamed into place.
three=$work/three.csv
printf 'category,name,description,person,phone,date\r\ndisk.db,A,,,,\r\nbooks.db,B,,,,\r\ndiff.db,C,,,,\r\n' >"$three"
if ! strace -o /dev/null true 2>/dev/null; then
    echo "skipped: strace cannot trace here, so no fault or signal is put into an import"
else
    # LeakSanitizer cannot run under ptrace; the leak check is left to the
    # runs above.
    trace=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0" strace -o /dev/null -e)
    # The folder's sync failed: the rows are in, and the user is told that
    # the disk has not confirmed them.
    check_both 0 "^Imported 3 of 3 records from $three\.$" \
        "^lendvault: disk\.db: its rows were written, but that they reached the disk could not be confirmed \(Input/output error\)$" \
        "${trace[@]}" inject=fsync:error=EIO:when=2 "$program" --data-dir "$work/unsynced" --import "$three"
    # A signal once the export has opened the register: nothing is exported.
    check_both 143 - "^lendvault: stopped by SIGTERM; nothing was exported$" \
        "${trace[@]}" inject=openat:signal=TERM:when=1 -P "$reg" "$program" --data-dir "$reg" --export "$work/stopped.csv"
    [[ ! -e $work/stopped.csv ]] || { echo "FAIL: a stopped export wrote its file" >&2; failures=$((failures + 1)); }
    # A signal while the first category is written: that category is whole,
    # the others are not touched, the user learns which, the status is not 0.
    for row in TERM:143 HUP:129 INT:130; do
        signal=${row%:*} status=${row#*:}
        rm -rf "$work/signalled"
        check_both "$status" "^Imported 1 of 3 records from $three; 2 not imported\.$" \
            "^lendvault: stopped by SIG$signal; only the rows of disk\.db were imported$" \
            "${trace[@]}" inject=fsync:signal="$signal":when=1 "$program" --data-dir "$work/signalled" --import "$three"
        # The import's memory, for --undo-import, names only what it wrote.
        [[ $(ls "$work/signalled" | tr '\n' ' ') == "disk.db lendvault-last-import.txt " &&
            $(stat -c %s "$work/signalled/disk.db") == 180 &&
            $(grep '^category ' "$work/signalled/lendvault-last-import.txt" | cut -d' ' -f1-3) == "category disk.db 1" ]] ||
            { echo "FAIL: SIG$signal: the register holds $(ls "$work/signalled" | tr '\n' ' ')" >&2; failures=$((failures + 1)); }
        # A signal while the file is read: nothing is imported at all.
        rm -rf "$work/signalled"
        check_both "$status" - "^lendvault: stopped by SIG$signal; nothing was imported$" \
            "${trace[@]}" inject=read:signal="$signal":when=1 -P "$three" "$program" --data-dir "$work/signalled" --import "$three"
        [[ -z $(ls "$work/signalled") ]] ||
            { echo "FAIL: SIG$signal while reading: the register holds $(ls "$work/signalled" | tr '\n' ' ')" >&2; failures=$((failures + 1)); }
        # Ignored when the import started (nohup, a background job): ignored still.
        rm -rf "$work/signalled"
        check_both 0 "^Imported 3 of 3 records from $three\.$" - \
            bash -c "trap '' $signal; exec \"\$@\"" - "${trace[@]}" inject=fsync:signal="$signal":when=1 \
            "$program" --data-dir "$work/signalled" --import "$three"
    done
fi

((failures == 0)) || { echo "$failures command-line checks failed" >&2; exit 1; }
echo "command line: every case as expected"
