#!/usr/bin/env bash
# The Debian package is reproducible: two cpack runs over the same build, a
# few seconds apart and with the installed files touched in between, give
# byte-identical packages.
# Usage: reproducible.sh BUILD_DIR
set -euo pipefail
build=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pack() {
    cpack --config "$build/CPackConfig.cmake" -B "$work/$1" >"$work/$1.log" 2>&1 ||
        { cat "$work/$1.log" >&2; fail "cpack failed"; }
    debs=("$work/$1"/lendvault_*.deb)
    [[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "expected one lendvault_*.deb in run $1"
}
pack first
sleep 2
touch "$build/resources/"*.gz
pack second
if ! cmp "$work/first/"lendvault_*.deb "$work/second/"lendvault_*.deb; then
    for run in first second; do
        echo "--- $run:" >&2
        dpkg-deb --fsys-tarfile "$work/$run/"lendvault_*.deb | tar -tv --full-time >&2 || true
    done
    fail "two builds of the package differ"
fi
echo "reproducible: two builds of $(basename "$work/first/"lendvault_*.deb) are byte-identical"
