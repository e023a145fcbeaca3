#!/usr/bin/env bash
# Builds the fuzz targets (the settings file reader and writer, the examiner
# command reader, the reader of the station's messages) with clang's
# libFuzzer (address and undefined-behaviour sanitizers) and runs each for
# SECONDS (default 60) over its committed corpus. New inputs go to
# build-fuzz/<target>/corpus, not into the source tree. Prints one summary
# line per target; exits non-zero on a crash, a hang or a broken property
# (the input that did it is kept in build-fuzz/ and named in the summary).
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

# fuzz_target NAME CORPUS SOURCE...: builds one target if its sources are
# newer than it, runs it for the time given, prints one summary line.
fuzz_target() {
  local name=$1 corpus=$2
  shift 2
  local binary="$out/${name}_fuzz" work="$out/$name" log="$out/$name.log"
  mkdir -p "$work/corpus"
  if [ ! -x "$binary" ] || [ -n "$(find "$@" "$root"/settings/*.h "$root"/link/*.h -newer "$binary" 2>/dev/null)" ]; then
    # shellcheck disable=SC2046
    if ! clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
        -fno-sanitize-recover=undefined -Wall -Wextra -I"$root" \
        $(pkg-config --cflags Qt6Core) "$@" $(pkg-config --libs Qt6Core) \
        -o "$binary" >"$out/$name.build.log" 2>&1; then
      echo "fuzz $name: FAILED (the fuzz target does not build, see $out/$name.build.log)"
      return 1
    fi
  fi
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

failed=0
fuzz_target settings "$root/settings/fuzz/corpus" \
  "$root/settings/fuzz/IniFileFuzz.cpp" "$root/settings/IniFile.cpp" \
  "$root/settings/IniText.cpp" "$root/settings/Windows1252.cpp" || failed=1
fuzz_target commands "$root/link/fuzz/corpus" \
  "$root/link/fuzz/CommandFuzz.cpp" "$root/link/Commands.cpp" || failed=1
fuzz_target reader "$root/link/fuzz/reader-corpus" \
  "$root/link/fuzz/MessageReaderFuzz.cpp" "$root/link/MessageReader.cpp" \
  "$root/link/Messages.cpp" || failed=1
exit "$failed"
