#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Installs what is missing, builds the programs (Release) and the Debian
# package build/condora_<version>_<arch>.deb; install it with
#   sudo apt-get install ./build/condora_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "${CONDORA_JOBS:-$(nproc)}"
cd "$root/build"
cpack -G DEB
