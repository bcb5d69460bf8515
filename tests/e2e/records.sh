# Builds category-file records as bytes, the way the program stores them:
# five NUL-padded Windows-1251 fields of 50, 50, 50, 15 and 15 bytes.

# field WIDTH TEXT: appends one field to the file named by $RECORD_FILE.
field() {
    local width=$1 text=$2 tmp
    tmp=$(mktemp)
    printf '%s' "$text" | iconv -f UTF-8 -t CP1251 >"$tmp"
    truncate -s "$width" "$tmp"
    cat "$tmp" >>"$RECORD_FILE"
    rm -f "$tmp"
}

# record FILE NAME DESCRIPTION PERSON PHONE DATE: appends one record.
record() {
    RECORD_FILE=$1
    field 50 "$2"
    field 50 "$3"
    field 50 "$4"
    field 15 "$5"
    field 15 "$6"
}

CATEGORY_FILES=(disk.db dolg.db video.db books.db diskets.db kasets.db diff.db)

# check_files EXPECTED DATA: DATA holds the seven files byte for byte as in
# EXPECTED, and no other file (no temporary file left behind).
check_files() {
    local expected=$1 data=$2 f leftovers
    for f in "${CATEGORY_FILES[@]}"; do
        cmp "$expected/$f" "$data/$f" || fail "$f differs from what was expected"
    done
    leftovers=$(find "$data" -type f | grep -v -E '/(disk|dolg|video|books|diskets|kasets|diff)\.db$' || true)
    [[ -z "$leftovers" ]] || fail "unexpected files left: $leftovers"
}

# empty_where_missing DIR: every category file DIR lacks, as an empty file.
empty_where_missing() {
    local f
    for f in "${CATEGORY_FILES[@]}"; do
        [[ -e "$1/$f" ]] || : >"$1/$f"
    done
}
