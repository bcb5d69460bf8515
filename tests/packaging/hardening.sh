#!/usr/bin/env bash
# The program carries the hardening Debian builds with: a position-independent
# executable, relocations read-only after start-up (RELRO, BIND_NOW), a stack
# protector, and every one of its compiles fortified.
# Usage: hardening.sh PROGRAM COMPILE_COMMANDS_JSON SOURCE_DIR
set -euo pipefail
program=$1 commands=$2 source=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

# Read whole first: grep -q ending a pipe early would fail it under pipefail.
header=$(readelf -hW "$program")
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
symbols=$(readelf --dyn-syms -W "$program")
grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || fail "not a position-independent executable"
grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "no PIE flag"
grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW|\(BIND_NOW\)' <<<"$dynamic" || fail "no BIND_NOW (-z now)"
grep -q GNU_RELRO <<<"$segments" || fail "no GNU_RELRO segment (-z relro)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"

# Each compile of the program's own sources, as the build ran it.
python3 - "$commands" "$source" <<'PY'
import json, sys
commands, source = sys.argv[1], sys.argv[2].rstrip('/') + '/src/'
wanted = ['-D_FORTIFY_SOURCE=', '-fstack-protector-strong', '-Werror=format-security']
own = [c for c in json.load(open(commands)) if c['file'].startswith(source)]
if not own:
    sys.exit(f"FAIL: no compile of {source} in {commands}")
for c in own:
    line = c.get('command') or ' '.join(c['arguments'])
    missing = [w for w in wanted if w not in line]
    if missing:
        sys.exit(f"FAIL: {c['file']} compiled without {' '.join(missing)}")
print(f"{len(own)} compiles of src/ fortified and stack-protected")
PY
echo "hardening: PIE, RELRO, BIND_NOW, stack protector and fortify in $(basename "$program")"
