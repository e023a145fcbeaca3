#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# The station's timing benchmark: builds the station and the bench (Release,
# in build-bench/), starts Xvfb on a free display, and runs condora-bench,
# which starts the station there, connects to its examiner link on 127.0.0.1
# and prints one table, also written to bench/out/results.md.
#   bench/run.sh            # the full bench, about ten minutes
#   bench/run.sh --quick    # one chronoscope run and three starts
#   bench/run.sh --only chronoscope,startup   # some of the parts
#   bench/run.sh --load 15  # 15 busy loops during the onset measurements
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
out="$root/bench/out"
extra=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) extra+=(--quick) ;;
    --only) extra+=(--only "${2:?--only needs a list}"); shift ;;
    --load) extra+=(--load "${2:?--load needs a number of busy loops}"); shift ;;
    *) echo "usage: bench/run.sh [--quick] [--only idle,floor,chronoscope,coordination,vcm,lahy,startup] [--load N]" >&2
       exit 2 ;;
  esac
  shift
done

for tool in Xvfb xdotool cmake ninja pulseaudio; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (see scripts/install-deps.sh)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCONDORA_BENCH=ON \
  -DCONDORA_TESTS=OFF >/dev/null
cmake --build "$build" --target condora condora-bench runtime_files
mkdir -p "$out"

xvfb_pid=""
bench_pid=""
pulse_pid=""
pulse_dir=""
cleanup() {
  if [[ -n "$bench_pid" ]] && kill -0 "$bench_pid" 2>/dev/null; then
    kill "$bench_pid" 2>/dev/null || true   # the bench kills the station it started
    wait "$bench_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [[ -n "$pulse_pid" ]]; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
  fi
  [[ -n "$pulse_dir" ]] && rm -rf "$pulse_dir"
  rm -f "$display_file"
}
display_file=$(mktemp)
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "bench: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "bench: Xvfb gave no display" >&2; exit 1; }
display=":$(tr -dc 0-9 <"$display_file")"
echo "bench: Xvfb on $display" >&2
# The X server, which carries the bench's key presses to the station, keeps
# ahead of other work on the machine and of the load, as the bench's own
# threads do.
if ! chrt -f -p 1 "$xvfb_pid" >/dev/null 2>&1; then
  echo "bench: Xvfb stays at normal priority (chrt refused): its delays count in the lag" >&2
fi

# A sound server of the bench's own, its only output a null sink: the station
# plays its horns there as on a centre's sound card, and the bench records
# the sink's monitor. Its socket is private to this run.
pulse_dir=$(mktemp -d)
export PULSE_RUNTIME_PATH="$pulse_dir" PULSE_STATE_PATH="$pulse_dir/state"
export PULSE_SERVER="unix:$pulse_dir/native"
pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --realtime=yes \
  --high-priority=yes --log-target="file:$out/pulseaudio.log" \
  -L "module-null-sink sink_name=condora_bench rate=48000" \
  -L "module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1" >/dev/null 2>&1 &
pulse_pid=$!
sound=()
for _ in $(seq 50); do
  if pactl info >/dev/null 2>&1; then sound=(--sound condora_bench.monitor); break; fi
  kill -0 "$pulse_pid" 2>/dev/null || break
  sleep 0.1
done
[[ ${#sound[@]} -gt 0 ]] || echo "bench: no sound server (see $out/pulseaudio.log): the horns go unheard" >&2

"$build/condora-bench" --condora "$build/condora" --workdir "$build" --display "$display" \
  --out "$out" "${sound[@]}" "${extra[@]}" &
bench_pid=$!
wait "$bench_pid"
