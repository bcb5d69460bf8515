#!/usr/bin/env bash
# The command line of the real program, with no display at all: what each
# option prints on which stream and the status it ends with. Had one of them
# tried to open a window it would end with the no-display status 1 instead.
# Usage: command_line.sh PROGRAM VERSION
set -euo pipefail
program=$1 version=$2
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/xdg
touch "$work/a-file"
failures=0

# check STATUS STREAM PATTERN [ARGS...]: the program ends with STATUS and
# prints a line matching PATTERN (extended regex) on STREAM (out or err),
# and nothing on the other stream.
check() {
    local status=$1 stream=$2 pattern=$3
    shift 3
    local rc=0
    (cd "$work" && timeout 20 "$program" "$@") >"$work/out" 2>"$work/err" || rc=$?
    local other=err
    [[ $stream == err ]] && other=out
    local problem=
    if [[ $rc != "$status" ]]; then
        problem="status $rc, not $status"
    elif ! grep -Eq -- "$pattern" "$work/$stream"; then
        problem="no line matching '$pattern' on std$stream"
    elif [[ -s $work/$other ]]; then
        problem="std$other not empty"
    fi
    if [[ -n $problem ]]; then
        echo "FAIL: lendvault $*: $problem" >&2
        sed 's/^/    out: /' "$work/out" >&2
        sed 's/^/    err: /' "$work/err" >&2
        failures=$((failures + 1))
    else
        echo "ok: lendvault $* -> $rc, std$stream"
    fi
}

# status stream  pattern                                     arguments
check 0 out "^Usage: lendvault \[options\]$"                 --help
check 0 out "^ +--data-dir <DIR> "                          -h
check 0 out "$XDG_DATA_HOME/Lendvault"                      --help
check 0 out "^Lendvault ${version//./\\.}$"                 --version
check 0 out "^Lendvault ${version//./\\.}$"                 -v
check 2 err "^lendvault: Unknown option 'no-such-option'\.$" --no-such-option
check 2 err "^Try 'lendvault --help' for more information\.$" -x
check 2 err "Missing value after '--data-dir'"              --data-dir
check 2 err "needs the name of a folder"                    --data-dir ""
check 2 err "unexpected argument 'stray'"                   stray
check 2 err "give one of them"                              --data-dir "$work/d" --user-data
check 1 err "cannot use '$work/a-file' as the data folder: Not a directory" --data-dir "$work/a-file"
# QApplication's own options are not mistakes, with one dash or two.
check 0 out "^Lendvault "                                   -platform offscreen -session 1a2b --version
check 0 out "^Lendvault "                                   --style=fusion -reverse --version

# A data folder named or the per-user one is created, parents and all, before
# the display is looked for; with no option nothing is created.
check 1 err "no display"                                    --data-dir "$work/new/register"
[[ -d $work/new/register ]] || { echo "FAIL: --data-dir did not create its folder" >&2; failures=$((failures + 1)); }
check 1 err "no display"                                    --user-data
[[ -d $XDG_DATA_HOME/Lendvault ]] || { echo "FAIL: --user-data did not create $XDG_DATA_HOME/Lendvault" >&2; failures=$((failures + 1)); }
rm -rf "$XDG_DATA_HOME"
check 1 err "no display"
[[ ! -e $XDG_DATA_HOME ]] || { echo "FAIL: a start without options created $XDG_DATA_HOME" >&2; failures=$((failures + 1)); }

((failures == 0)) || { echo "$failures command-line checks failed" >&2; exit 1; }
echo "command line: every case as expected"
