#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Installs what is missing, checks the layers, the formatting, the licence
# lines and the shell scripts, then builds and runs every test twice: in the
# Release build (gcc) and in the sanitizer build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), both with warnings as errors, beside a bounded
# run of the fuzz targets. The tests that run on real time run in the Release
# build only, after the others, a few at a time. A test that skips for a reason the test command does not expect
# fails the run (scripts/check-skips.py). Then runs clang-tidy over the
# sources, builds the Debian package and checks it (scripts/check-package.sh).
#
# What does not depend on the rest runs side by side: the fuzz targets with
# the builds, the two builds together, then the two builds' tests on
# simulated time, then the real-time tests with the package's check, all of
# them beside clang-tidy at the lowest priority.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=${CONDORA_JOBS:-$(nproc)}
started=$SECONDS
phase() { echo "== $* ($((SECONDS - started)) s) =="; }

phase "Layers, formatting, licence lines, shell scripts"
"$root/scripts/check-layers.py" "$root"
git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 -P "$jobs" -n 50 clang-format --dry-run --Werror)
"$root/scripts/license-headers.py" "$root"
git -C "$root" ls-files -z 'scripts/*.sh' | (cd "$root" && xargs -0 shellcheck -x)

work=$(mktemp -d "${TMPDIR:-/tmp}/condora-test.XXXXXX")
chmod 755 "$work"
# The PostgreSQL servers' folders (below), each stopped on the way out.
servers=("$work/pg-shared" "$work/pg-hung-asan" "$work/pg-hung-release")
background=()
cleanup() {
  local pid server
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  for server in "${servers[@]}"; do "$root/scripts/pg-test-server.sh" stop "$server"; done
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME COMMAND...: runs COMMAND in the background, its output in
# $work/NAME.log; finish NAME waits for it and, if it failed, shows its output
# and stops the run.
declare -A pids
start() {
  local name=$1; shift
  "$@" >"$work/$name.log" 2>&1 &
  pids[$name]=$!
  background+=("$!")
}
finish() {
  local name=$1 status=0
  wait "${pids[$name]}" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/$name.log"
    echo "== $name: FAILED (exit status $status) =="
    exit "$status"
  fi
}

# Throw-away PostgreSQL servers for the console's records tests, stopped on
# the way out: one shared by the tests, and one for each suite's tests that
# hang their server (while a server's processes are stopped, every CREATE or
# DROP DATABASE on it waits for them). Without PostgreSQL those tests say why
# they are skipped.
# server NAME: starts one; prints its three lines (URL, password file, pid).
server() { "$root/scripts/pg-test-server.sh" start "$work/pg-$1"; }
# field LINES N: line N of a server's three.
field() { sed -n "$2p" <<<"$1"; }
have_postgres=false
if shared=$(server shared) && hung_asan=$(server hung-asan) &&
  hung_release=$(server hung-release); then
  have_postgres=true
  export CONDORA_TEST_POSTGRES PGPASSFILE CONDORA_TEST_POSTGRES_PID
  CONDORA_TEST_POSTGRES=$(field "$shared" 1)
  CONDORA_TEST_POSTGRES_PID=$(field "$shared" 3)
  # One password file for all of them (a line per server's port).
  PGPASSFILE="$work/pgpass"
  (umask 077 && cat "$(field "$shared" 2)" "$(field "$hung_asan" 2)" \
    "$(field "$hung_release" 2)" >"$PGPASSFILE")
  phase "PostgreSQL test servers: $CONDORA_TEST_POSTGRES, and two to hang"
else
  phase "No PostgreSQL test server (see above): its tests are skipped"
fi
# hung_env SERVER-LINES: the environment of a suite whose hung-server tests
# use that server.
hung_env() {
  if $have_postgres; then
    echo "CONDORA_TEST_POSTGRES_HUNG=$(field "$1" 1)" "CONDORA_TEST_POSTGRES_HUNG_PID=$(field "$1" 3)"
  fi
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

phase "Fuzz targets (bounded time), the sanitizer build (clang; address, undefined) and the Release build (gcc), side by side"
start fuzz "$root/scripts/fuzz.sh" "${CONDORA_FUZZ_SECONDS:-30}"
# build PRESET: configures and builds one of CMakePresets.json's builds.
# Both have the timing benchmark built, and its analysis tested; it is run
# by bench/run.sh only.
build() {
  (cd "$root" && cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs")
}
start asan-build build clang-asan
start release-build build release
finish asan-build
finish release-build
release="$root/build"
phase "Builds done"

# suite NAME PRESET ENV CTEST-OPTIONS...: runs one of CMakePresets.json's
# test sets in the background, writing what each test did to $work/NAME.xml.
suite() {
  local name=$1 preset=$2 environment=$3; shift 3
  # shellcheck disable=SC2086
  start "$name" env -C "$root" $environment ctest --preset "$preset" \
    --output-junit "$work/$name.xml" "$@"
}

phase "The tests on simulated time, both builds, beside clang-tidy"
# Every translation unit of the project's own (not the generated ones), with
# the committed .clang-tidy; any finding fails. At the lowest priority: it
# takes only the time the tests leave, so that the real-time tests' timers
# fire on time beside it.
start clang-tidy nice -n 19 run-clang-tidy -p "$release" -quiet -j "$jobs" \
  "^$root/(app|bench|console|desktop|link|platform|results|settings|tests|testsupport|tools|widgetkit)/.*\.cpp\$"
suite asan-tests clang-asan "$(hung_env "$hung_asan")" -j "$jobs"
suite release-tests release "$(hung_env "$hung_release")" -j "$jobs"
finish asan-tests
cat "$work/asan-tests.log"
finish release-tests
cat "$work/release-tests.log"

phase "The tests on real time (a few at once), beside the Debian package's check and clang-tidy"
suite realtime-tests release-realtime "$(hung_env "$hung_release")" -j "$jobs"
start package "$root/scripts/check-package.sh" "$release"
finish realtime-tests
cat "$work/realtime-tests.log"
finish package
cat "$work/package.log"
tidy=0
wait "${pids[clang-tidy]}" || tidy=$?
cp "$work/clang-tidy.log" "$release/clang-tidy.log"
if [ "$tidy" -ne 0 ]; then
  grep -E "warning:|error:" "$release/clang-tidy.log" | sort -u
  echo "clang-tidy: findings above (whole output in build/clang-tidy.log)"
  exit 1
fi
phase "clang-tidy: no finding"

"$root/scripts/check-skips.py" "$work"/*-tests.xml
finish fuzz
cat "$work/fuzz.log"
phase "All passed"
