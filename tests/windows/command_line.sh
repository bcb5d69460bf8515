#!/usr/bin/env bash
# The Windows program's command line under Wine, with no display: folder
# names outside the ANSI code page are the folders used, and --help shows
# the per-user folder with Windows' separators.
# Usage: command_line.sh WINE PROGRAM
set -euo pipefail
wine=$1 program=$2
# The shell's own work in UTF-8; Wine's Windows locale from WINE_LOCALE.
export LC_ALL=C.UTF-8
source "$(dirname "$0")/locale.sh"
wine_locale=${WINE_LOCALE:-en_US}
run() {
    with_wine_locale "$wine_locale" "$wine" "$program" "$@"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# An export from a register that is not there yet creates its folder: the
# folder made must be the one named, not its nearest ANSI spelling.
for folder in "Kőbánya" "Книги должников" "Ελληνικά"; do
    if ! run --data-dir "$work/$folder" --export "$work/$folder.csv" >"$work/out" 2>&1; then
        fail "--data-dir '$folder' --export: $(cat "$work/out")"
    elif [[ ! -d "$work/$folder" ]]; then
        fail "--data-dir '$folder' made $(ls -d "$work"/*/ 2>/dev/null | xargs -r -n1 basename | tr '\n' ' ')instead"
    elif [[ ! -f "$work/$folder.csv" ]]; then
        fail "--export '$folder.csv' wrote no such file"
    fi
    rm -rf "${work:?}"/*
done

run --help >"$work/help" 2>&1 || fail "--help ended with $?"
grep -Eq '\\AppData\\Roaming\\Lendvault' "$work/help" || fail "--help shows the per-user folder as: $(grep -o '[^ ]*Lendvault[^ ]*' "$work/help" | head -n1)"
run --version >"$work/version" 2>&1 || fail "--version ended with $?"
grep -Eq '^Lendvault [0-9.]+' "$work/version" || fail "--version printed: $(cat "$work/version")"

((failures == 0)) || exit 1
echo "command line under Wine in $wine_locale: as expected"
