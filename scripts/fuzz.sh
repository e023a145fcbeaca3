#!/usr/bin/env bash
# Builds the settings file fuzz target with clang's libFuzzer (address and
# undefined-behaviour sanitizers) and runs it for SECONDS (default 60) over
# the committed corpus in settings/fuzz/corpus. New inputs it finds go to
# build-fuzz/corpus, not into the source tree. Prints one summary line; exits
# non-zero on a crash, a hang or a broken property (the input that did it is
# kept in build-fuzz/ and named in the summary).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out="$root/build-fuzz"
mkdir -p "$out/corpus"
# The scratch file of the file-level checks: in memory where the system has
# a RAM disk, so that syncing it costs nothing.
base=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/condora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

sources=(
  "$root/settings/fuzz/IniFileFuzz.cpp"
  "$root/settings/IniFile.cpp"
  "$root/settings/IniText.cpp"
  "$root/settings/Windows1252.cpp"
)
binary="$out/settings_fuzz"
if [ ! -x "$binary" ] || [ -n "$(find "${sources[@]}" "$root"/settings/*.h -newer "$binary" 2>/dev/null)" ]; then
  # shellcheck disable=SC2046
  if ! clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
      -fno-sanitize-recover=undefined -Wall -Wextra -I"$root" \
      $(pkg-config --cflags Qt6Core) "${sources[@]}" $(pkg-config --libs Qt6Core) \
      -o "$binary" >"$out/build.log" 2>&1; then
    echo "fuzz settings: FAILED (the fuzz target does not build, see $out/build.log)"
    exit 1
  fi
fi

log="$out/fuzz.log"
status=0
(
  cd "$out"
  CONDORA_FUZZ_DIR="$scratch" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    "$binary" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/" \
    "$out/corpus" "$root/settings/fuzz/corpus"
) >"$log" 2>&1 || status=$?

runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
if [ "$status" -eq 0 ]; then
  echo "fuzz settings: ok, ${runs:-?} inputs in ${seconds} s, no crash, hang or broken property"
else
  artifact=$(grep -o "Test unit written to [^ ]*" "$log" | tail -1 | sed 's/Test unit written to //' || true)
  reason=$(grep -m1 -E "property broken|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|timeout" "$log" || true)
  echo "fuzz settings: FAILED (${reason:-exit status $status}); input: ${artifact:-none}; log: $log"
  exit 1
fi
