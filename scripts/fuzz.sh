#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/) and
# runs each for SECONDS (default 60), FUZZ_JOBS (default 3) at a time. Each starts from the seeds our writers
# make, the inputs kept under fuzz/corpus and fuzz/reproducers, and what earlier runs found
# (build-fuzz/corpus). A crash, hang, leak or sanitizer report is written to build-fuzz/findings/<target>/;
# keep its input under fuzz/reproducers/<target>/ once the fault is mended. The summary gives each
# target's executions and coverage; the run fails when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-3}
bash scripts/install-deps.sh --fuzz

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option -DVYR_SANITIZE=ON -DVYR_FUZZ=ON -DVYR_BUILD_TESTS=OFF \
  -DVYR_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target vyr_fuzzers vyr_fuzz_replay

out=build-fuzz/run
rm -rf "$out/seeds" "$out/logs"
mkdir -p "$out/logs"
# The harness process never shuts JUCE down, so its shut-down singletons stay: the leak check skips them.
export LSAN_OPTIONS=suppressions=fuzz/lsan.supp
build-fuzz/fuzz/vyr_fuzz_replay --write-seeds "$out/seeds" >/dev/null
targets=$(build-fuzz/fuzz/vyr_fuzz_replay --list)

run_target() {
  local target=$1 seconds=$2 out=$3
  mkdir -p "$out/corpus/$target" "$out/findings/$target"
  local inputs=("$out/corpus/$target" "$out/seeds/$target")
  for kept in "fuzz/corpus/$target" "fuzz/reproducers/$target"; do
    [ -d "$kept" ] && inputs+=("$kept")
  done
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=fuzz/lsan.supp \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$target/" "${inputs[@]}" \
    >"$out/logs/$target.log" 2>&1
}
export -f run_target

status=0
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$out" || status=$?

printf '%-12s %12s %8s %8s %8s  %s\n' target executions exec/s cov ft result
for target in $targets; do
  log="$out/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if grep -qE '^==[0-9]+==ERROR|runtime error:|fuzz oracle failed|ALARM: working on the last Unit|out-of-memory' "$log"; then
    result="FAILED (see $log)"
  else
    result=ok
  fi
  printf '%-12s %12s %8s %8s %8s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit "$status"
