#!/usr/bin/env bash
# Builds the Debian package and holds it to lintian: no error and no warning,
# and none of the information tags that name missing hardening or a binary
# that was not stripped as Debian strips.
# Usage: lintian.sh BUILD_DIR
set -euo pipefail
build=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/lendvault_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "expected one lendvault_*.deb, found: ${debs[*]}"

rc=0
lintian --info --display-info --show-overrides --fail-on error,warning "${debs[0]}" >"$work/lintian.log" 2>&1 || rc=$?
cat "$work/lintian.log"
[[ $rc == 0 ]] || fail "lintian found errors or warnings (status $rc)"
if grep -E '^I: [^ ]+ (hardening-|binary-has-unneeded-section|unstripped-)' "$work/lintian.log"; then
    fail "lintian: hardening or stripping incomplete"
fi
echo "lintian: $(basename "${debs[0]}") has no error, no warning and no hardening remark"
