#!/bin/sh
# qtest.sh WINE PROGRAM [ARGS...]: runs a Qt Test program under Wine and
# prints its report. Qt Test for Windows writes "-o -" to the debugger's
# channel, which Wine does not pass on; a report file is read back instead.
set -eu
wine=$1
program=$2
shift 2
report=$(basename "$program" .exe).report.txt
rm -f "$report"
status=0
"$wine" "$program" "$@" -o "$report,txt" || status=$?
if [ -f "$report" ]; then
    cat "$report"
    rm -f "$report"
else
    echo "$program wrote no report (exit status $status)" >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
