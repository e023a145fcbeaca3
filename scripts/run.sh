#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Installs what is missing, builds the station (Release) and starts it with
# the build folder as working directory, where sound/ and img/ lie beside the
# program. Arguments are passed on to condora (see condora --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target condora
cd "$root/build"
exec ./condora "$@"
