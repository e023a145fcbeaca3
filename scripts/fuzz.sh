#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Builds the fuzz targets (the settings file reader and writer, the examiner
# command reader, the secured link's handshake over loopback sockets, the
# reader of the station's messages, the console's
# derivation of runs from them) with clang's libFuzzer (address and
# undefined-behaviour sanitizers), as CMake targets of a build of their own
# (build-fuzz/cmake), and runs them side by side, each for SECONDS (default
# 60) over its committed corpus. New inputs go to build-fuzz/<target>/corpus, not into the
# source tree. Prints one summary line per target; exits non-zero on a crash,
# a hang or a broken property (the input that did it is kept in build-fuzz/
# and named in the summary).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out="$root/build-fuzz"
mkdir -p "$out"
# The scratch file of the file-level checks: in memory where the system has
# a RAM disk, so that syncing it costs nothing.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/condora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The targets are CMake targets of a clang build of their own.
if ! command -v clang++ >/dev/null; then
  echo "fuzz: FAILED (clang++ is not installed)"
  exit 1
fi
if ! { CXX=clang++ cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCONDORA_FUZZ=ON -DCONDORA_TESTS=OFF &&
  cmake --build "$out/cmake" -j "${CONDORA_JOBS:-$(nproc)}" --target settings_fuzz commands_fuzz handshake_fuzz reader_fuzz derivation_fuzz
}>"$out/build.log" 2>&1; then
  echo "fuzz: FAILED (the fuzz targets do not build, see $out/build.log)"
  exit 1
fi

# fuzz_target NAME BINARY CORPUS: runs one target for the time given,
# prints one summary line.
fuzz_target() {
  local name=$1 binary=$2 corpus=$3
  local work="$out/$name" log="$out/$name.log"
  mkdir -p "$work/corpus"
  local status=0
  (
    cd "$work"
    CONDORA_FUZZ_DIR="$scratch" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
      "$binary" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$work/" \
      "$work/corpus" "$corpus"
  ) >"$log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ok, ${runs:-?} inputs in ${seconds} s, no crash, hang or broken property"
  else
    local artifact reason
    artifact=$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | sed 's/Test unit written to //' || true)
    reason=$(grep -m1 -E "property broken|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|timeout" "$log" || true)
    echo "fuzz $name: FAILED (${reason:-exit status $status}); input: ${artifact:-none}; log: $log"
    return 1
  fi
}

# The targets run side by side, one process each, for the same time; their
# summaries come out in a fixed order once all are done.
targets=(
  "settings settings/settings_fuzz settings/fuzz/corpus"
  "commands link/commands_fuzz link/fuzz/corpus"
  "handshake link/handshake_fuzz link/fuzz/handshake-corpus"
  "reader link/reader_fuzz link/fuzz/reader-corpus"
  "derivation console/derivation/derivation_fuzz console/derivation/fuzz/corpus"
)
pids=()
for target in "${targets[@]}"; do
  read -r name binary corpus <<<"$target"
  fuzz_target "$name" "$out/cmake/$binary" "$root/$corpus" >"$out/$name.summary" &
  pids+=("$!")
done
failed=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed=1
  read -r name _ <<<"${targets[$i]}"
  cat "$out/$name.summary"
done
exit "$failed"
