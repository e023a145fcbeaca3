#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Installs what a fresh Debian 12 machine lacks to build, run and test the station.
# Runs apt-get as root, or through sudo otherwise; does nothing when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql postgresql-15
  qt6-charts-dev libqt6opengl6-dev poppler-utils qt6-translations-l10n
  googletest libgtest-dev
  clang libclang-rt-14-dev clang-format clang-tidy shellcheck git
  xvfb xauth x11-utils xdotool imagemagick libxtst-dev libx11-dev
  libxdamage-dev libpulse-dev pulseaudio pulseaudio-utils
  fonts-dejavu-core fonts-liberation2
  locales python3
  desktop-file-utils appstream lintian file openbox iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A fresh machine has only the C locales; the formatting tests need a French one.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  as_root localedef -i fr_FR -f UTF-8 fr_FR.UTF-8
fi
