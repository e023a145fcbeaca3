#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Installs what is missing, checks the layers, the formatting, the licence
# lines and the shell scripts, then builds and runs every test twice: in the
# Release build (gcc) and in the sanitizer build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), both with warnings as errors, after a bounded
# run of the fuzz targets. The tests that run on real time run in the Release
# build only. Then runs clang-tidy over the sources, builds the Debian package
# and checks it (scripts/check-package.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=${CONDORA_JOBS:-$(nproc)}
echo "== Layers, formatting, licence lines, shell scripts =="
"$root/scripts/check-layers.py" "$root"
git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror)
"$root/scripts/license-headers.py" "$root"
git -C "$root" ls-files -z 'scripts/*.sh' | (cd "$root" && xargs -0 shellcheck -x)

# run_suite DIR CTEST-OPTIONS CMAKE-OPTIONS...
run_suite() {
  local dir=$1 select=$2; shift 2
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 $select)
}

# A throw-away PostgreSQL server for the console's records tests, stopped on
# the way out; without PostgreSQL those tests say why they are skipped.
pgdir=$(mktemp -d "${TMPDIR:-/tmp}/condora-pg.XXXXXX")
chmod 755 "$pgdir"
trap '"$root/scripts/pg-test-server.sh" stop "$pgdir/server"; rm -rf "$pgdir"' EXIT
if pg=$("$root/scripts/pg-test-server.sh" start "$pgdir/server"); then
  export CONDORA_TEST_POSTGRES PGPASSFILE CONDORA_TEST_POSTGRES_PID
  CONDORA_TEST_POSTGRES=$(sed -n 1p <<<"$pg")
  PGPASSFILE=$(sed -n 2p <<<"$pg")
  CONDORA_TEST_POSTGRES_PID=$(sed -n 3p <<<"$pg")
  echo "== PostgreSQL test server: $CONDORA_TEST_POSTGRES =="
else
  echo "== No PostgreSQL test server (see above): its tests are skipped =="
fi

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== Fuzz targets (bounded time) =="
"$root/scripts/fuzz.sh" "${CONDORA_FUZZ_SECONDS:-30}"
echo "== Sanitizer build (clang; address, undefined) =="
run_suite "$root/build-clang-asan" "-LE realtime" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCONDORA_SANITIZE=ON -DCONDORA_WERROR=ON
echo "== Release build (gcc) =="
# The timing benchmark is built too, and its analysis tested; it is run by
# bench/run.sh only.
run_suite "$root/build" "" -DCMAKE_BUILD_TYPE=Release -DCONDORA_WERROR=ON -DCONDORA_BENCH=ON
echo "== clang-tidy =="
# Every translation unit of the project's own (not the generated ones), with
# the committed .clang-tidy; any finding fails.
run-clang-tidy -p "$root/build" -quiet -j "$jobs" \
  "^$root/(app|bench|console|desktop|link|platform|results|settings|tests|testsupport|tools|widgetkit)/.*\.cpp\$" \
  >"$root/build/clang-tidy.log" 2>&1 || {
  grep -E "warning:|error:" "$root/build/clang-tidy.log" | sort -u
  echo "clang-tidy: findings above (whole output in build/clang-tidy.log)"
  exit 1
}
echo "== Debian package =="
"$root/scripts/check-package.sh" "$root/build"
