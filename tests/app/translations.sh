#!/usr/bin/env bash
# Every text the command line says is one the translation tools find in the
# sources, and the Russian file holds each of them translated and nothing
# else: what the tools would make of it is the file as it is.
# Usage: translations.sh LUPDATE CMAKE PROJECT_SCRIPT PROJECT_DESCRIPTION TS_FILE
set -euo pipefail
lupdate=$1 cmake=$2 script=$3 description=$4 ts=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" -DIN_FILE="$description" -DOUT_FILE="$work/project.json" -P "$script"
cp "$ts" "$work/texts.ts"
"$lupdate" -project "$work/project.json" -locations none -ts "$work/texts.ts" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
status=0
if ! cmp -s "$ts" "$work/texts.ts"; then
    echo "FAIL: the translation tools would change the Russian texts:" >&2
    diff -u "$ts" "$work/texts.ts" | head -60 >&2 || true
    status=1
fi
if grep -n 'type="\(unfinished\|vanished\|obsolete\)"' "$ts" >&2; then
    echo "FAIL: texts above are untranslated or found nowhere" >&2
    status=1
fi
[[ $status != 0 ]] || echo "ok: $(grep -c '<message>' "$ts") texts, each found and translated"
exit $status
