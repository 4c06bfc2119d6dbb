#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test (--asan: under AddressSanitizer and
# UndefinedBehaviorSanitizer; --tsan: under ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Every test runs in a home of its own (tests/support/TemporaryHome.h): the real configuration folder must come
# out of the suite byte for byte as it went in, whether the suite passes or fails.
config_folder=${XDG_CONFIG_HOME:-$HOME/.config}
# Each entry's type, mode and name, then each file's contents (files the user cannot read count by name alone).
config_fingerprint() {
  [ -d "$config_folder" ] || { echo "no folder"; return; }
  (cd "$config_folder" && find . -printf '%y %m %p -> %l\n' 2>/dev/null | LC_ALL=C sort &&
     find . -type f -readable -print0 2>/dev/null | LC_ALL=C sort -z | xargs -0 -r sha256sum 2>/dev/null) || true
}
config_before=$(config_fingerprint)
check_config_unchanged() {
  local status=$?
  if [ "$(config_fingerprint)" != "$config_before" ]; then
    echo "The test run changed $config_folder:" >&2
    diff <(echo "$config_before") <(config_fingerprint) >&2 || true
    exit 1
  fi
  exit "$status"
}
trap check_config_unchanged EXIT

# scripts/test.sh --tsan: a ThreadSanitizer run of the tests, in build-tsan/. Any report fails the test that
# caused it; reports from libraries we cannot change are suppressed, each with its reason, in
# tests/tsan-suppressions.txt.
if [ "${1:-}" = "--tsan" ]; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_TSAN=ON -DVYR_BUILD_BENCH=OFF
  cmake --build build-tsan -j "$(nproc)"
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan-suppressions.txt second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)"
  exit
fi

jobs=$(nproc)

# scripts/test.sh --asan: every test under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/, the
# end-to-end tests against the sanitizer build's bundle (the DAW test skips itself: Ardour cannot load it).
# Like --tsan it runs before threaded or memory-heavy code lands; CI runs the plain build below, which compiles
# the code once and fits the 2-core budget.
if [ "${1:-}" = "--asan" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_SANITIZE=ON -DVYR_BUILD_BENCH=OFF \
    -DVYR_ONE_TEST_PER_PROGRAM=ON
  cmake --build build-asan -j "$jobs"
  # intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block that happens to start 16 bytes into a
  # page for an old glibc header and reads a length from before it; the leak checker then dies at exit after the
  # test has passed. Without the interception it still scans each thread's stack and static TLS.
  # detect_stack_use_after_return: a pointer kept to a local that has gone (a bus of a test body an element
  # still held) otherwise writes silently into whatever frame took its place.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
  exit
fi

# The configuration users install (scripts/build.sh's: RelWithDebInfo), built once in build-release/ with the
# tests and the benchmarks (so that they keep up with the code they time). Each test program runs as one CTest
# test; the end-to-end tests (plug-in states rendered through the bundle, the demo, the DAW test in Debian's
# Ardour) run against this bundle, so that a fault only the optimised code shows fails CI too.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_BUILD_BENCH=ON \
  -DVYR_ONE_TEST_PER_PROGRAM=ON
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs"
