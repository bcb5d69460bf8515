#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the desktop entry,
# its icon at every size, the AppStream component and the program fit
# together as a desktop would look them up.
# Usage: install_tree.sh BUILD_DIR APP_ID EXPECT_PROGRAM(0|1)
set -euo pipefail
build=$1 app_id=$2 expect_program=$3

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share

fail() { echo "FAIL: $*" >&2; exit 1; }

desktop=$share/applications/$app_id.desktop
[[ -f $desktop ]] || fail "no desktop entry $app_id.desktop"
[[ -f $share/metainfo/$app_id.metainfo.xml ]] || fail "no metainfo $app_id.metainfo.xml"
[[ -f $share/doc/lendvault/copyright ]] || fail "no copyright file"
gzip -t "$share/doc/lendvault/changelog.gz" || fail "no changelog.gz"
man --warnings -l "$share/man/man1/lendvault.1.gz" >/dev/null 2>"$root/man.log" || fail "man page unreadable"
[[ ! -s $root/man.log ]] || fail "man page: $(cat "$root/man.log")"

icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ $icon == "$app_id" ]] || fail "desktop entry names icon '$icon', not '$app_id'"
svg=$share/icons/hicolor/scalable/apps/$icon.svg
grep -q '<svg' "$svg" || fail "no scalable icon $svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    [[ -f $png ]] || fail "no ${size}px icon"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a ${size}x${size} PNG: $(file -b "$png")"
done

if [[ $expect_program == 1 ]]; then
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [[ -x $root/usr/bin/$exec_name ]] || fail "Exec=$exec_name is not installed in bin"
fi

# Checks the component against the installed entry and icons.
appstreamcli validate-tree --no-net "$root"
echo "install tree of $app_id complete"
