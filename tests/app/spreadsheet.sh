#!/usr/bin/env bash
# CSV as a real spreadsheet writes and reads it: a sheet built here is saved
# by LibreOffice as CSV with each delimiter and encoding a user may choose,
# and every one of them imports to the same register; the export for a
# spreadsheet, opened by LibreOffice with the settings of a Russian locale
# (semicolons, UTF-8) and saved as .ods, holds every text in its own cell.
# Usage: spreadsheet.sh PROGRAM
set -euo pipefail
program=$1
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
command -v soffice >/dev/null || { echo "skipped: LibreOffice (soffice) is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# soffice ARGS...: LibreOffice headless with a profile of its own.
soffice_run() {
    soffice -env:UserInstallation="file://$work/profile" --headless "$@" >"$work/soffice.log" 2>&1 ||
        { cat "$work/soffice.log" >&2; return 1; }
}

# The sheet: the Russian header, and texts with what CSV must quote: a
# semicolon, a comma, quotes, a line break; a name of the field's full 50
# characters; a phone and a date kept as text cells.
cell() { printf '<table:table-cell office:value-type="string">'; local p; for p in "$@"; do printf '<text:p>%s</text:p>' "$p"; done; printf '</table:table-cell>'; }
row() { printf '<table:table-row>'; local c; for c in "$@"; do cell "$c"; done; printf '</table:table-row>\n'; }
full=$(printf 'Ж%.0s' $(seq 50))
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
    printf '<office:body><office:spreadsheet><table:table table:name="Лист1">\n'
    row Категория Название Описание Кто Телефон Дата
    printf '<table:table-row>'; cell Книги; cell 'Война и мир'; cell 'Том "1"; том 2, с картой' 'вторая строка'
    cell Ёлкин; cell '+7 495 1234567'; cell 01.02.2024; printf '</table:table-row>\n'
    row 'Взять в долг' Дрель '' Пётр '' 'до 15.08.2024'
    row Разное "$full" '' '' '' ''
    printf '</table:table></office:spreadsheet></office:body></office:document>\n'
} >"$work/sheet.fods"

# What the register exports after any of the imports.
{
    printf 'category,name,description,person,phone,date\r\n'
    printf 'dolg.db,Дрель,,Пётр,,до 15.08.2024\r\n'
    printf 'books.db,Война и мир,"Том ""1""; том 2, с картой\nвторая строка",Ёлкин,+7 495 1234567,01.02.2024\r\n'
    printf 'diff.db,%s,,,,\r\n' "$full"
} >"$work/expected.csv"

# LibreOffice's CSV filter options: delimiter, quote, character set (76 is
# UTF-8, 34 Windows-1251), as numbers.
for row in semicolon-utf8:59,34,76 comma-utf8:44,34,76 semicolon-cp1251:59,34,34 tab-utf8:9,34,76; do
    name=${row%%:*} options=${row#*:}
    soffice_run --convert-to "csv:Text - txt - csv (StarCalc):$options" --outdir "$work/$name" "$work/sheet.fods"
    csv=$work/$name/sheet.csv
    rc=0
    "$program" --data-dir "$work/register-$name" --import "$csv" >"$work/out" 2>"$work/err" || rc=$?
    notice=$(grep -c '^lendvault: .*: read as Windows-1251$' "$work/err" || true)
    if [[ $rc != 0 ]] || ! grep -q '^Imported 3 of 3 records from ' "$work/out" ||
        [[ $notice != $([[ $name == *cp1251 ]] && echo 1 || echo 0) ]]; then
        fail "$name: the import ended with $rc"; cat "$work/out" "$work/err" >&2; continue
    fi
    "$program" --data-dir "$work/register-$name" --export "$work/$name.csv" >/dev/null
    if cmp -s "$work/$name.csv" "$work/expected.csv"; then
        echo "ok: LibreOffice's CSV ($name) imports every text"
    else
        fail "$name: the register does not hold the sheet's texts"; diff "$work/expected.csv" "$work/$name.csv" >&2 || true
    fi
done

# The export for a spreadsheet, opened as LibreOffice opens CSV in a Russian
# locale, and saved as .ods: every text in its own cell, Cyrillic intact,
# the phone and the date as the texts they are.
"$program" --data-dir "$work/register-semicolon-utf8" --export "$work/for-sheet.csv" --for-spreadsheet >/dev/null
soffice_run --infilter="CSV:59,34,76" --convert-to ods --outdir "$work/ods" "$work/for-sheet.csv"
python3 - "$work/ods/for-sheet.ods" "$full" <<'EOF' || failures=$((failures + 1))
import sys, zipfile, xml.etree.ElementTree as ET
T = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
P = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p"
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("content.xml"))
rows = []
for r in root.iter(T + "table-row"):
    cells = []
    for c in r.findall(T + "table-cell"):
        text = "\n".join("".join(p.itertext()) for p in c.findall(P))
        cells += [text] * min(int(c.get(T + "number-columns-repeated", "1")), 6)
    rows.append((cells + [""] * 6)[:6])
expected = [
    ["Категория", "Название", "Описание", "Кто", "Телефон", "Дата"],
    ["Взять в долг", "Дрель", "", "Пётр", "", "до 15.08.2024"],
    ["Книги", "Война и мир", 'Том "1"; том 2, с картой\nвторая строка', "Ёлкин", "+7 495 1234567", "01.02.2024"],
    ["Разное", sys.argv[2], "", "", "", ""],
]
if rows != expected:
    print("FAIL: the export for a spreadsheet opens as", rows, file=sys.stderr)
    sys.exit(1)
print("ok: the export for a spreadsheet opens in LibreOffice with every text in its cell")
EOF

((failures == 0)) || { echo "$failures spreadsheet checks failed" >&2; exit 1; }
echo "spreadsheet: every case as expected"
