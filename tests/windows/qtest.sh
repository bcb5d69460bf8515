#!/usr/bin/env bash
# qtest.sh WINE PROGRAM [ARGS...]: runs a Qt Test program under Wine and
# prints its report. Qt Test for Windows writes "-o -" to the debugger's
# channel, which Wine does not pass on; a report file is read back instead.
# With WINE_LOCALE (ru_RU, …) set, in that locale.
set -eu
source "$(dirname "$0")/locale.sh"
wine=$1
program=$2
shift 2
report=$(basename "$program" .exe).report.txt
rm -f "$report"
status=0
if [ -n "${WINE_LOCALE:-}" ]; then
    with_wine_locale "$WINE_LOCALE" "$wine" "$program" "$@" -o "$report,txt" || status=$?
else
    "$wine" "$program" "$@" -o "$report,txt" || status=$?
fi
if [ -f "$report" ]; then
    cat "$report"
    rm -f "$report"
else
    echo "$program wrote no report (exit status $status)" >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
