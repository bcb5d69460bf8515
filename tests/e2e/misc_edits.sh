#!/usr/bin/env bash
# In «Разное» the detail fields are editable: what the user types there is
# in the record's file as soon as another entry is chosen, Escape brings the
# stored text back, and the close keeps the edit.
#   misc_edits.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
mkdir "$work/expected"

first=("Drill" "Bosch, blue case" "Petrov" "111" "01.01.2026")
second=("Tent" "Two persons" "Smith" "222" "02.02.2026")
record diff.db "${first[@]}"
record diff.db "${second[@]}"
record "$work/expected/diff.db" "${first[0]}" "${first[1]}, with bits" "${first[@]:2}"
record "$work/expected/diff.db" "${second[@]}"
empty_where_missing "$work/expected"

start_display
start_program

click_at "$win" 616 124                      # "Разное"
click_at "$win" 60 32                        # the first entry
click_at "$win" 350 34                       # its Description field
type_text "${first[1]}, with bits"
click_at "$win" 60 45                        # the second entry
wait_for "the edit in diff.db after choosing another entry" cmp -s diff.db "$work/expected/diff.db"

click_at "$win" 350 34
type_text "${second[1]} and a stove"
key Escape
got=$(copy_focused_text)
[[ "$got" == "${second[1]}" ]] || fail "Escape left '$got' in the field"
screenshot "$shots/e2e-misc-edit.png"

close_and_compare_files
echo "misc edits: the edit was written at once, Escape restored, the close kept it"
