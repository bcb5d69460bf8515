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
