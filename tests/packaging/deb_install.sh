#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get as a user would, starts
# the installed program on a virtual X display with a window manager, checks
# that its window appears matched to the desktop entry, closes it, and removes
# the package again.
# Usage: deb_install.sh BUILD_DIR APP_ID
# Exit status 77: skipped (no root, a tool missing, or a lendvault package
# already on the system, which is left alone).
set -euo pipefail

title='Lendvault v.1.0'
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# Whether window $1 has an icon. Only its first bytes are fetched: grep
# leaving a long listing unread would end xprop with SIGPIPE, which
# pipefail takes for a failure.
has_icon() {
    xprop -id "$1" -len 16 _NET_WM_ICON 2>/dev/null | grep -q '='
}

# Runs on the virtual display that xvfb-run has started.
on_display() {
    local app_id=$1 attempt framed=0
    # The real-window tests' way to start the window manager.
    source "$(dirname "${BASH_SOURCE[0]}")/../e2e/x11.sh"
    trap 'kill "$WM_PID" 2>/dev/null || true' EXIT
    # Started again while it does not take windows on.
    for attempt in 1 2 3; do
        if start_wm /dev/null 10; then
            framed=1
            break
        fi
        echo "openbox start $attempt failed: $DISPLAY_ERROR" >&2
    done
    ((framed)) || fail "openbox frames no window"

    /usr/bin/lendvault >program.log 2>&1 &
    local program=$!
    local win
    win=$(timeout 30 xdotool search --sync --name "^${title//./\\.}\$" | head -n1) ||
        { cat program.log >&2; fail "no window titled '$title' within 30 s"; }
    echo "window $win: $(xprop -id "$win" WM_CLASS)"

    local entry=/usr/share/applications/$app_id.desktop
    local wm_class
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    xprop -id "$win" WM_CLASS | grep -q "\"$wm_class\"" ||
        fail "WM_CLASS of the window does not name '$wm_class' of the desktop entry"
    # The window is found by its title before it is shown, its icon set and
    # the window manager has taken it on; on a loaded machine that takes a
    # while.
    local ready=0
    for _ in $(seq 200); do
        if has_icon "$win" && wmctrl -l | grep -qF "$title"; then
            ready=1
            break
        fi
        sleep 0.1
    done
    has_icon "$win" || fail "the window has no icon within 20 s"
    [[ $ready == 1 ]] || fail "the window manager does not list '$title' within 20 s"

    # The user's close box, as the window manager sends it.
    wmctrl -i -c "$win"
    for _ in $(seq 300); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program" 2>/dev/null; then
        kill "$program"
        fail "the program did not end within 30 s of closing its window"
    fi
    local rc=0
    wait "$program" || rc=$?
    [[ $rc == 0 ]] || { cat program.log >&2; fail "the program ended with status $rc"; }
    # Closing the window saves every category in the current directory.
    for file in disk.db dolg.db video.db books.db diskets.db kasets.db diff.db; do
        [[ -f $file ]] || fail "closing the window did not write $file"
    done
    echo "window appeared and closed; program ended with status 0 and wrote its seven files"
}

if [[ ${1:-} == --on-display ]]; then
    on_display "$2"
    exit
fi

build=$1 app_id=$2
script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

sudo=
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null || skip "installing a package needs root or password-less sudo"
    sudo=sudo
fi
for tool in cpack dpkg-deb dpkg-query apt-get xvfb-run xauth Xvfb openbox xdotool wmctrl xprop xmessage desktop-file-validate; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# The package is installed for the whole machine: two of these tests at once,
# from checkouts side by side on one machine, would install and purge it
# under each other. The lock is the kernel's and goes with the process.
lock_dir=/run/lock
[[ -d $lock_dir && -w $lock_dir ]] || lock_dir=${TMPDIR:-/tmp}
exec {machine_lock}>"$lock_dir/lendvault-package-test.lock"
flock -w 900 "$machine_lock" || fail "another package test held the machine for 15 minutes"
status=$(dpkg-query -W -f='${db:Status-Status}' lendvault 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || skip "a lendvault package is already on this system ($status)"

apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)
work=$(mktemp -d)
installed=0
finish() {
    local rc=$?
    if [[ $installed == 1 ]]; then
        "${apt[@]}" purge lendvault >/dev/null 2>&1 || rc=1
        [[ ! -e /usr/bin/lendvault ]] || { echo "FAIL: /usr/bin/lendvault left behind" >&2; rc=1; }
    fi
    rm -rf "$work"
    exit "$rc"
}
trap finish EXIT
cd "$work"

cpack --config "$build/CPackConfig.cmake" -B "$work" >cpack.log || { cat cpack.log >&2; fail "cpack failed"; }
debs=(lendvault_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "expected one lendvault_*.deb, found: ${debs[*]}"
deb=${debs[0]}
echo "built $deb"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Depends

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 fonts-dejavu-core; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib (dpkg-shlibdeps): $depends"
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/lendvault ./usr/share/applications/$app_id.desktop \
            ./usr/share/metainfo/$app_id.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
            ./usr/share/icons/hicolor/256x256/apps/$app_id.png \
            ./usr/share/man/man1/lendvault.1.gz ./usr/share/doc/lendvault/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "package lacks $path"
done

installed=1
"${apt[@]}" install "./$deb" >apt.log 2>&1 || { cat apt.log >&2; fail "apt-get install ./$deb failed"; }
[[ $(dpkg-query -W -f='${db:Status-Status}' lendvault) == installed ]] || fail "package not installed"
[[ -x /usr/bin/lendvault ]] || fail "/usr/bin/lendvault missing after install"
desktop-file-validate "/usr/share/applications/$app_id.desktop"

mkdir run
cd run
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$script" --on-display "$app_id"
