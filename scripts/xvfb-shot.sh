#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Starts a command under a fresh Xvfb display, waits, takes a screenshot:
#   scripts/xvfb-shot.sh [--wm] OUT.png SECONDS command...
# With --wm, openbox manages the windows first, so they have title bars.
set -euo pipefail
wm=0
if [ "${1:-}" = --wm ]; then
  wm=1
  shift
fi
out=$1; wait_s=$2; shift 2
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
manager=
trap 'kill ${manager:+$manager} $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  grep -q . "$displayfile" && break
  sleep 0.1
done
disp=":$(head -n1 "$displayfile")"
if [ "$wm" = 1 ]; then
  DISPLAY=$disp openbox >/dev/null 2>&1 &
  manager=$!
  sleep 0.5
fi
DISPLAY=$disp "$@" &
app=$!
sleep "$wait_s"
DISPLAY=$disp import -window root "$out"
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
