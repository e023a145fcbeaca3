#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Builds the Debian package from a build folder and checks it:
#   scripts/check-package.sh BUILD_DIR
# - its files lie under /usr in their places, owned by root, none naming the
#   folders it was built from;
# - its dependencies are Debian's run-time Qt packages (found by shlibdeps);
# - lintian reports no error, and apt can resolve it (a simulated install).
# With CONDORA_THROWAWAY_MACHINE=1, as root, on a machine where condora is not
# installed, it also installs the package with apt, starts the station with
# its menu entry's command under Xvfb, and removes the package again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
xvfb_pid=
station_pid=
cleanup() {
  if [ -n "$station_pid" ]; then kill "$station_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(ls "$build"/condora_"$version"_*.deb)
echo "check-package: $deb"

# The files, and where they go.
dpkg-deb -c "$deb" | tee "$work/contents" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' \
  | sort >"$work/paths"
grep -v '^/usr\(/\|$\)' "$work/paths" && fail "files outside /usr"
awk '$2 != "root/root"' "$work/contents" | grep . && fail "files not owned by root"
for path in /usr/bin/condora /usr/share/condora/sound/Klaxon.wav \
  /usr/share/condora/img/vcm/exemple.jpg /usr/share/applications/fr.condora.Station.desktop \
  /usr/share/metainfo/fr.condora.Station.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/fr.condora.Station.svg \
  /usr/share/icons/hicolor/48x48/apps/fr.condora.Station.png \
  /usr/share/doc/condora/copyright /usr/share/man/man1/condora.1.gz; do
  grep -qx "$path" "$work/paths" || fail "missing $path"
done
if grep -qx /usr/bin/condora-console "$work/paths"; then
  for path in /usr/share/applications/fr.condora.Console.desktop \
    /usr/share/metainfo/fr.condora.Console.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/fr.condora.Console.svg \
    /usr/share/man/man1/condora-console.1.gz; do
    grep -qx "$path" "$work/paths" || fail "missing $path"
  done
fi

# Nothing inside names the build or source folder.
dpkg-deb -x "$deb" "$work/tree"
for folder in "$build" "$root"; do
  grep -rlF "$folder" "$work/tree" && fail "files naming $folder"
done

# Dependencies from shlibdeps: Qt's run-time libraries.
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-package: Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6multimedia6; do
  [[ $depends == *"$lib "* ]] || fail "no dependency on $lib"
done

# Debian's own checks.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian reports errors"; }
grep -v 'root privileges' "$work/lintian.log" || true
apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt cannot resolve the package"; }
grep -q '^Inst condora ' "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install it"; }

if [ "${CONDORA_THROWAWAY_MACHINE:-}" != 1 ]; then
  echo "check-package: not installed (set CONDORA_THROWAWAY_MACHINE=1 on a throw-away machine)"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
dpkg-query -W condora >/dev/null 2>&1 && fail "condora is already installed here; not touching it"

echo "check-package: installing with apt"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "apt-get install failed"; }
removed=0
remove() {
  [ "$removed" = 1 ] && return
  removed=1
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 remove --purge -y condora \
    >>"$work/apt.log" 2>&1
}
trap 'remove; cleanup' EXIT

# The menu entry's command, from an empty folder, under its own X server.
command=$(sed -n 's/^Exec=//p' /usr/share/applications/fr.condora.Station.desktop)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
display=$(head -n1 "$work/display")
[ -n "$display" ] || fail "Xvfb gave no display"
mkdir "$work/elsewhere" "$work/home"
(cd "$work/elsewhere" && DISPLAY=":$display" XDG_CONFIG_HOME="$work/home" exec $command \
  >"$work/station.log" 2>&1) &
station_pid=$!
DISPLAY=":$display" timeout 20 xdotool search --sync --onlyvisible --name '^Condora$' >/dev/null \
  || { cat "$work/station.log"; fail "the installed station showed no window"; }
kill "$station_pid"
wait "$station_pid" 2>/dev/null || true
station_pid=
echo "check-package: the installed station started from its menu entry ($command)"

remove || { cat "$work/apt.log"; fail "apt-get remove failed"; }
dpkg-query -W condora >/dev/null 2>&1 && fail "still installed after removal"
for path in /usr/bin/condora /usr/share/condora /usr/share/applications/fr.condora.Station.desktop; do
  [ -e "$path" ] && fail "$path left after removal"
done
echo "check-package: installed, started and removed cleanly"
