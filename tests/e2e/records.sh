# Builds category-file records as bytes, the way the program stores them:
# five NUL-padded Windows-1251 fields of 50, 50, 50, 15 and 15 bytes.

# Windows-1251 has one byte for every character, so a field is padded by
# counting characters. A NUL cannot pass through a shell word: the padding
# is made of \001 and turned into NULs after the conversion, one conversion
# for the whole record.
export LC_ALL=C.UTF-8

# record FILE NAME DESCRIPTION PERSON PHONE DATE: appends one record.
record() {
    local file=$1 widths=(50 50 50 15 15) bytes= text pad i
    shift
    for i in "${!widths[@]}"; do
        text=${1:0:${widths[$i]}}
        shift
        printf -v pad '%*s' $((widths[i] - ${#text})) ''
        bytes+=$text${pad// /$'\001'}
    done
    printf '%s' "$bytes" | iconv -f UTF-8 -t CP1251 | tr '\001' '\000' >>"$file"
}

CATEGORY_FILES=(disk.db dolg.db video.db books.db diskets.db kasets.db diff.db)

# Fails if directory $1 holds anything but the category files (and the
# register's lock file, there while a program has it open, and after one
# was killed, and the journal of deleted and edited records).
expect_no_temporaries() {
    local leftovers
    leftovers=$(find "$1" -mindepth 1 -maxdepth 1 \
        | grep -v -E '/((disk|dolg|video|books|diskets|kasets|diff)\.db|\.lendvault\.lock|lendvault-history\.csv)$' || true)
    [[ -z "$leftovers" ]] || fail "unexpected files left: $leftovers"
}

# Fails unless every category file in $1 is what folder $2 holds: the same
# bytes, or absent where $2 has no such file.
expect_files() {
    local dir=$1 expected=$2 f
    for f in "${CATEGORY_FILES[@]}"; do
        if [[ -e "$expected/$f" ]]; then
            cmp -s "$expected/$f" "$dir/$f" || fail "$f is not as expected (${3:-})"
        else
            [[ ! -e "$dir/$f" ]] || fail "$f exists, expected none (${3:-})"
        fi
    done
}

# Fills folder $1 with category files that a save changes, and writes what
# they hold now to $2 and what the next save must leave to $3: partial tail
# records (cut), missing files (created empty), whole records (kept).
prepare_changed_files() {
    local data=$1 old=$2 new=$3 f
    mkdir -p "$old" "$new"
    record "$data/disk.db" "Музыка 1" "CD" "Петров" "123" "вчера"
    record "$data/disk.db" "Музыка 2" "DVD" "Сидоров" "456" "сегодня"
    printf 'tail' >>"$data/disk.db"
    record "$data/dolg.db" "Дрель" "Bosch" "Сосед" "+7 900 0000000" "01.01.2027"
    record "$data/books.db" "Мастер и Маргарита" "Роман" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
    record "$data/books.db" "War and Peace" "Second volume" "Smith" "555-0100" "2026-11-30"
    record "$data/books.db" "Словарь" "Англо-русский" "Сидорова" "" ""
    head -c 100 /dev/urandom >>"$data/books.db"
    : >"$data/diskets.db"
    head -c 179 /dev/urandom >"$data/diff.db"
    for f in "${CATEGORY_FILES[@]}"; do
        if [[ -e "$data/$f" ]]; then
            cp "$data/$f" "$old/$f"
            head -c $(( $(stat -c %s "$data/$f") / 180 * 180 )) "$data/$f" >"$new/$f"
        else
            : >"$new/$f"
        fi
    done
}

# check_files EXPECTED DATA: DATA holds the seven files byte for byte as in
# EXPECTED, and no other file (no temporary file left behind).
check_files() {
    local expected=$1 data=$2 f
    for f in "${CATEGORY_FILES[@]}"; do
        cmp "$expected/$f" "$data/$f" || fail "$f differs from what was expected"
    done
    expect_no_temporaries "$data"
}

# add_and_delete_fixture EXPECTED: Books with three records in the current
# folder, Disks with one, and in EXPECTED what the seven files must hold
# once the second book is deleted and the texts of `typed` added; sets
# first, second, third and typed. Typed are only Cyrillic, digits and signs
# that the Russian layout has in its first group.
add_and_delete_fixture() {
    local expected=$1
    mkdir -p "$expected"
    first=("Мастер и Маргарита" "Роман, твёрдый переплёт" "Иванов Пётр" "+7 495 1234567" "01.12.2026")
    second=("War and Peace" "Second volume, paperback" "Smith" "555-0100" "2026-11-30")
    third=("Словарь" "Англо-русский" "Сидорова" "" "")
    typed=("Тихий Дон" "Четыре тома, ёж на обложке" "Шолохова Анна" "+7 812 5556677" "10.03.2026")
    record books.db "${first[@]}"
    record books.db "${second[@]}"
    record books.db "${third[@]}"
    record disk.db "Музыка 1" "CD" "Петров" "123" "вчера"
    cp disk.db "$expected/disk.db"
    record "$expected/books.db" "${first[@]}"
    record "$expected/books.db" "${third[@]}"
    record "$expected/books.db" "${typed[@]}"
    empty_where_missing "$expected"
}

# add_typed [SCREENSHOT]: in main window $win, adds the texts of array
# `typed` (add_and_delete_fixture sets one) to the category shown through the
# entry dialog, its fields one Tab apart, the filled dialog shot to
# SCREENSHOT if named; OK is pressed with Enter, and the focus must come back
# to the main window.
add_typed() {
    local i
    click_at "$win" 621 32           # "Добавить"
    wait_ready "Add5" >/dev/null
    for i in "${!typed[@]}"; do
        [[ $i -gt 0 ]] && key Tab
        type_text "${typed[$i]}"
    done
    [[ $# -eq 0 ]] || screenshot "$1"
    key Return                       # OK, the default button
    wait_window_gone "Add5"
    wait_active "$win"
}

# empty_where_missing DIR: every category file DIR lacks, as an empty file.
empty_where_missing() {
    local f
    for f in "${CATEGORY_FILES[@]}"; do
        [[ -e "$1/$f" ]] || : >"$1/$f"
    done
}

# big FILE RECORDS TAIL FILL: a file of RECORDS records and TAIL more bytes;
# the first and the last record are known, the rest is FILL (random bytes,
# or the zeros of a sparse file, which must still all be read).
big() {
    local file=$1 records=$2 tail=$3 fill=$4 one
    one=$(mktemp)
    rm -f "$one"
    record "$one" "Первая запись" "Начало файла" "Иванов" "111" "01.01.2027"
    cp "$one" "$file"
    if [[ $fill == random ]]; then
        head -c $(( (records - 2) * 180 )) /dev/urandom >>"$file"
    else
        truncate -s $(( (records - 1) * 180 )) "$file"
    fi
    rm -f "$one"
    record "$one" "Последняя запись" "Конец файла" "Петров" "999" "31.12.2027"
    cat "$one" >>"$file"
    head -c "$tail" /dev/urandom >>"$file"
    rm -f "$one"
}

# detail_of BUTTON_X LIST_KEY: the Description shown in window $win after
# switching to the category at BUTTON_X, clicking its first entry and pressing LIST_KEY.
detail_of() {
    click_at "$win" "$1" 284
    click_at "$win" 60 30
    [[ -z "$2" ]] || key "$2"
    sleep 0.5
    click_at "$win" 350 34
    copy_focused_text
}

# Fails unless Disks and Books, made by `big`, show their first and their
# last record in window $win.
expect_first_and_last_shown() {
    local category x name first last
    for category in "286 disk" "401 books"; do
        read -r x name <<<"$category"
        first=$(detail_of "$x" "")
        [[ "$first" == "Начало файла" ]] || fail "$name: first record shows '$first'"
        last=$(detail_of "$x" End)
        [[ "$last" == "Конец файла" ]] || fail "$name: last record shows '$last'"
    done
}
