#!/usr/bin/env bash
# --loans and --overdue of the real program, with no display: the table they
# print for a register whose dates are written relative to today, in Russian
# under a Russian locale and in English under any other, their exit
# statuses, and that they read a register another program holds, writing
# nothing to it.
# Usage: loans.sh PROGRAM
set -euo pipefail
program=$1
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run STATUS ARGS...: the program ends with STATUS; its streams are left in
# $work/out and $work/err.
run() {
    local status=$1 rc=0
    shift
    # A run in a locale of its own names the program after `env` and its setting.
    [[ ${1:-} == env ]] || set -- "$program" "$@"
    timeout 20 "$@" >"$work/out" 2>"$work/err" || rc=$?
    [[ $rc == "$status" ]] || { fail "$*: status $rc, not $status"; sed 's/^/    err: /' "$work/err" >&2; }
}

# same NAME: $work/out is what $work/NAME expects, the dates put in. The
# dates of the tables are ten characters long but one, which is padded to
# ten too.
same() {
    local pad
    pad=$(printf '%*s' $((10 - ${#d10})) '')
    sed -e "s|@40@|$d40|; s|@10@|$d10$pad|; s|@3@|$d3|; s|@5@|$d5|; s|@0@|$d0|" "$work/$1" >"$work/$1.expected"
    diff -u "$work/$1.expected" "$work/out" >&2 || fail "$1: the table differs"
}

d40=$(date -d '40 days ago' +%d.%m.%Y)
d10=$(date -d '10 days ago' +%-d.%-m.%y)
d3=$(date -d '3 days ago' +%d/%m/%Y)
d5=$(date -d '5 days ago' +%d.%m.%Y)
d0=$(date +%Y-%m-%d)
reg=$work/register
{ printf 'category,name,description,person,phone,date\r\n'
  printf 'disk.db,Диск,,Петров,456,%s\r\n' "$d10"
  printf 'dolg.db,Дрель,,Ёжиков,789,до %s\r\n' "$d5"
  printf 'video.db,Фильм,,Сидоров,,до %s\r\n' "$d3"
  printf 'books.db,Книга,,Иванов,123,%s\r\n' "$d40"
  printf 'kasets.db,Кассета,,,,%s\r\n' "$d0"
  printf 'diff.db,Зонт,,Анна,,вчера\r\n'; } >"$work/register.csv"
timeout 20 "$program" --data-dir "$reg" --import "$work/register.csv" >/dev/null

cat >"$work/all" <<'TABLE'
Категория     Название  Кто      Телефон  Дата           Дней
Книги         Книга     Иванов   123      @40@     40 дн.
Взять в долг  Дрель     Ёжиков   789      до @5@  просрочено на 5 дн.
Видео         Фильм     Сидоров           до @3@  просрочено на 3 дн.
Диски         Диск      Петров   456      @10@     10 дн.
Кассеты       Кассета                     @0@     0 дн.
Разное        Зонт      Анна              вчера
TABLE
cat >"$work/all.en" <<'TABLE'
Category   Name     Person   Phone  Date           Days
books.db   Книга    Иванов   123    @40@     40 d
dolg.db    Дрель    Ёжиков   789    до @5@  overdue by 5 d
video.db   Фильм    Сидоров         до @3@  overdue by 3 d
disk.db    Диск     Петров   456    @10@     10 d
kasets.db  Кассета                  @0@     0 d
diff.db    Зонт     Анна            вчера
TABLE
cat >"$work/overdue" <<'TABLE'
Категория  Название  Кто      Телефон  Дата           Дней
Книги      Книга     Иванов   123      @40@     40 дн.
Видео      Фильм     Сидоров           до @3@  просрочено на 3 дн.
TABLE
cat >"$work/overdue5" <<'TABLE'
Категория  Название  Кто      Телефон  Дата           Дней
Книги      Книга     Иванов   123      @40@     40 дн.
Диски      Диск      Петров   456      @10@     10 дн.
Видео      Фильм     Сидоров           до @3@  просрочено на 3 дн.
TABLE
cat >"$work/overdue45" <<'TABLE'
Категория  Название  Кто      Телефон  Дата           Дней
Видео      Фильм     Сидоров           до @3@  просрочено на 3 дн.
TABLE

# Another program holds the register the whole time.
flock --no-fork "$reg/.lendvault.lock" sleep 60 &
holder=$!
for _ in $(seq 50); do flock -n "$reg/.lendvault.lock" true || break; sleep 0.1; done
before=$(cd "$reg" && ls -lA --time-style=full-iso && md5sum -- * .lendvault.lock)

ru=(env LC_ALL=ru_RU.UTF-8)
en=(env LC_ALL=en_US.UTF-8)
run 0 "${ru[@]}" "$program" --data-dir "$reg" --loans
same all
[[ ! -s $work/err ]] || fail "--loans wrote to stderr"
run 0 "${en[@]}" "$program" --data-dir "$reg" --loans
same all.en
run 0 --data-dir "$reg" --loans
same all.en

run 0 "${ru[@]}" "$program" --data-dir "$reg" --overdue
same overdue

# Ten days out is overdue after five; what the user owes never is.
run 0 "${ru[@]}" "$program" --data-dir "$reg" --overdue --loan-days 5
same overdue5
run 0 "${ru[@]}" "$program" --data-dir "$reg" --overdue --loan-days=45
same overdue45

after=$(cd "$reg" && ls -lA --time-style=full-iso && md5sum -- * .lendvault.lock)
[[ $before == "$after" ]] || { fail "a report changed the register's folder"; diff <(echo "$before") <(echo "$after") >&2; }
kill "$holder"; wait "$holder" 2>/dev/null || true

# Nothing to print: status 3 and no output, for a script to test.
mkdir "$work/none"
cp "$reg/kasets.db" "$reg/diff.db" "$work/none/"
run 3 --data-dir "$work/none" --overdue
[[ ! -s $work/out && ! -s $work/err ]] || fail "--overdue with none printed something"
mkdir "$work/empty"
run 3 --data-dir "$work/empty" --loans
[[ -z $(ls -A "$work/empty") ]] || fail "--loans wrote into an empty register"

# A category that cannot be read is said, and the rest still listed.
mkdir "$work/broken"
cp "$reg/books.db" "$work/broken/"
mkdir "$work/broken/disk.db"
run 1 --data-dir "$work/broken" --loans
grep -q '^books\.db ' "$work/out" || fail "the readable category is not listed"
grep -q '^lendvault: disk\.db cannot be read: Is a directory$' "$work/err" || fail "the unreadable file is not named"
run 1 "${en[@]}" "$program" --data-dir "$work/broken" --loans
grep -q '^lendvault: disk\.db cannot be read: Is a directory$' "$work/err" ||
    fail "the system's error is not the system's English under an English locale"
run 1 "${ru[@]}" "$program" --data-dir "$work/broken" --loans
grep -q '^Книги ' "$work/out" || fail "the readable category is not listed in Russian"
# The system's error too, which the system gives in English.
grep -q '^lendvault: disk\.db не читается: Это папка$' "$work/err" || fail "the unreadable file is not named in Russian"

# A folder that is not there is not made.
run 1 --data-dir "$work/missing" --loans
grep -q "cannot use .* as the data folder: no such folder" "$work/err" || fail "a missing folder is not said"
[[ ! -e $work/missing ]] || fail "a report made its data folder"

# Mistakes are usage errors, said in the locale's language.
while IFS='|' read -r args english russian; do
    for lang in en_US ru_RU; do
        pattern=$english
        [[ $lang == ru_RU ]] && pattern=$russian
        # shellcheck disable=SC2086
        run 2 env LC_ALL=$lang.UTF-8 "$program" --data-dir "$reg" $args
        [[ ! -s $work/out ]] || fail "$args printed on stdout"
        grep -q -- "^lendvault: $pattern$" "$work/err" || { fail "$lang $args: not '$pattern'"; cat "$work/err" >&2; }
    done
done <<CASES
--loans --overdue|--loans and --overdue cannot be given together\.|--loans и --overdue нельзя указывать вместе\.
--loan-days 5|--loan-days goes with --loans or --overdue\.|--loan-days указывается вместе с --loans или --overdue\.
--loans --loan-days x|--loan-days needs a number of days from 0 to 36500\.|--loan-days требует числа дней от 0 до 36500\.
--loans --loan-days -1|--loan-days needs a number of days from 0 to 36500\.|--loan-days требует числа дней от 0 до 36500\.
--overdue --loan-days 36501|--loan-days needs a number of days from 0 to 36500\.|--loan-days требует числа дней от 0 до 36500\.
--loans --export $work/x.csv|--loans and --overdue go without --export and --import\.|--loans и --overdue указываются без --export и --import\.
CASES
run 0 "${en[@]}" "$program" --help
grep -q -- '^  --overdue  *As --loans, only' "$work/out" && grep -q -- '^  --loan-days <N>  *With --loans or --overdue: ' "$work/out" &&
    grep -q -- '^  --loans  *Prints every loan' "$work/out" || fail "--help does not name the options"
run 0 "${ru[@]}" "$program" --help
grep -q -- '^  --overdue  *Как --loans, но только' "$work/out" && grep -q -- '^  --loan-days <N>  *С --loans или --overdue: ' "$work/out" &&
    grep -q -- '^  --loans  *Печатает все' "$work/out" || fail "--help does not name the options in Russian"

((failures == 0)) || { echo "$failures loan report checks failed" >&2; exit 1; }
echo "loan reports: every case as expected"
