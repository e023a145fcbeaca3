#!/usr/bin/env bash
# Installs what is missing, checks the layers and the formatting, then builds
# and runs every test twice: in the Release build and in the sanitizer build
# (AddressSanitizer and UndefinedBehaviorSanitizer), after a bounded run of
# the fuzz targets.
# Ends with CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=${CONDORA_JOBS:-$(nproc)}
echo "== Layers and formatting =="
"$root/scripts/check-layers.py" "$root"
git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror)

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== Fuzz targets (bounded time) =="
"$root/scripts/fuzz.sh" "${CONDORA_FUZZ_SECONDS:-30}"
echo "== Sanitizer build (address, undefined) =="
run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCONDORA_SANITIZE=ON
echo "== Release build =="
run_suite "$root/build" -DCMAKE_BUILD_TYPE=Release
