#!/usr/bin/env bash
# Installs the dependencies, then builds the program and its tests twice and runs every test
# of each build under a virtual X display: first with AddressSanitizer and
# UndefinedBehaviorSanitizer (with the benchmarks), then with ThreadSanitizer (the two cannot
# share a build).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${ORVIX_JOBS:-$(nproc)}  # ORVIX_JOBS: fewer parallel jobs on a shared machine
# -noreset: by default the server resets whenever its last client leaves, and drops the
# connections it has accepted but not yet set up at that moment, so a test process that starts
# just then cannot open the display ("Unable to initialize GTK+"). Test processes come and go
# by the hundred here, so without it some start meets a reset, the more often the busier the
# machine is.
run_tests() {
  (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$jobs" --timeout 600)
}

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVIX_SANITIZE=ON
cmake --build build-test -j "$jobs"
# Mesa's software rasteriser draws on the calling thread here too: its worker threads made
# LeakSanitizer's end-of-run thread stop crash now and then.
LP_NUM_THREADS=0 \
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_tests build-test

# Any race or lock-order report ends the test that meets it (exit status 66); the only
# suppressions are for calls made inside GLib, GIO, fontconfig and Pango's font loader
# (tests/tsan.supp).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVIX_THREAD_SANITIZE=ON \
      -DORVIX_BUILD_BENCHMARKS=OFF
cmake --build build-tsan -j "$jobs"
# Mesa's software rasteriser draws on the calling thread (LP_NUM_THREADS=0): its own worker
# threads hand work over in code the sanitizer cannot see.
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
LP_NUM_THREADS=0 \
  run_tests build-tsan
