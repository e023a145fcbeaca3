#!/usr/bin/env bash
# Starts a command under a fresh Xvfb display, waits, takes a screenshot:
#   scripts/xvfb-shot.sh OUT.png SECONDS command...
set -euo pipefail
out=$1; wait_s=$2; shift 2
disp=":$((50 + RANDOM % 50))"
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 0.5
DISPLAY=$disp "$@" &
app=$!
sleep "$wait_s"
DISPLAY=$disp import -window root "$out"
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
