# What a test that reads the program as a screen reader does needs: a
# session bus of its own (so that nothing of the machine's desktop answers),
# the Python that reads AT-SPI, the switch a screen reader turns on at its
# start, and the readers of this folder run through `atspi_read`. Source it
# first thing, with the test's arguments still in place; it sources x11.sh
# and records.sh and begins the test.
if [[ -z ${LENDVAULT_OWN_SESSION_BUS:-} ]]; then
    LENDVAULT_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

source "$here/x11.sh"
source "$here/records.sh"
e2e_begin "$@"

# The Debian Python that python3-pyatspi is installed for, whatever else is
# first on PATH.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
"$python" -c 'import pyatspi' || fail "pyatspi cannot be imported by $python"

# What a screen reader does at its start; Qt's bridge follows this switch.
# Call it after start_display, before start_program.
atspi_enable() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
        >/dev/null || fail "cannot turn the accessibility bus on"
}

# atspi_read READER ARGS...: runs READER (a script of this folder), its answer
# on stdout, its messages on stderr. The reader's own registration with the
# accessibility bus can time out on a loaded machine while the registry is
# still busy with the program's tree; that reader aborts before it reads
# anything, and a second reader is let in. Any other failure, and a third
# timeout, fail the test (in a command substitution: its status).
atspi_read() {
    local attempt log=$work/atspi.log
    for attempt in 1 2 3; do
        if "$python" "$here/$1" "${@:2}" 2>"$log"; then
            cat "$log" >&2
            return 0
        fi
        cat "$log" >&2
        grep -q "Couldn't connect to accessibility bus" "$log" || break
        echo "accessibility: the reader could not register with the bus (attempt $attempt)" >&2
    done
    fail "AT-SPI reader: $*"
}
