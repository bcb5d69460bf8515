#!/usr/bin/env bash
# Every option that --help lists is in the man page, so that the two never
# part: the page in the tree, as man reads it.
# Usage: help_in_man.sh PROGRAM MAN_PAGE
set -euo pipefail
program=$1 page=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export LC_ALL=C.UTF-8 MANWIDTH=200

options=$("$program" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
[[ -n $options ]] || { echo "FAIL: --help lists no option" >&2; exit 1; }
text=$(man -l "$page" 2>/dev/null)
missing=0
for option in $options; do
    if grep -qE -- "(^|[^a-z-])${option}([^a-z-]|$)" <<<"$text"; then
        echo "ok: $option"
    else
        echo "FAIL: --help lists $option, the man page does not" >&2
        missing=$((missing + 1))
    fi
done
exit $((missing > 0))
