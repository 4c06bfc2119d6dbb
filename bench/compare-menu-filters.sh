#!/usr/bin/env bash
# Each choice of the edit page's filter menu through the plug-in, against the same filter counted the same way
# in a real keygroup: BM_PluginVoicesMarginalWithFilter/<choice>'s "extra_voice_sample" over
# BM_FilterMarginal/<choice>/mono/64to256/128's "net_per_sample" (both between 64 and 256 mono voices, blocks
# of 128, net of the plain state or "None"). Both rows of a choice run in one process, every process's rows in
# a random order; the bound is 1.2. Prints each process's ratios, then per choice the medians over processes.
#
#   bash bench/compare-menu-filters.sh [build folder] [core] [processes] [choices, a regular expression]
# With VYR_COMPARE_KEEP=<folder> each process's JSON output is kept there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${2:-1}
runs=${3:-5}
only=${4:-.}
bench="$build/bench/vyr_bench"
for needed in "$bench" "$(command -v python3 || echo python3)"; do
  [ -e "$needed" ] || { echo "missing: $needed (build with -DVYR_BUILD_BENCH=ON)" >&2; exit 1; }
done

choices=$("$bench" --benchmark_list_tests --benchmark_filter='^BM_FilterMarginal/' 2>/dev/null |
  sed -n 's|^BM_FilterMarginal/\([^/]*\)/.*|\1|p' | grep -E -- "$only" | paste -sd'|')
[ -n "$choices" ] || { echo "no menu choice matches $only" >&2; exit 1; }
filter="^(BM_FilterMarginal/($choices)/mono/64to256/128|BM_PluginVoicesMarginalWithFilter/($choices))/"

if [ -n "${VYR_COMPARE_KEEP:-}" ]; then
  work=$VYR_COMPARE_KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
for run in $(seq 1 "$runs"); do
  echo "process $run: $(uptime | sed 's/.*load/load/')" >&2
  taskset -c "$core" "$bench" --benchmark_filter="$filter" --benchmark_enable_random_interleaving=true \
    --benchmark_format=json --benchmark_out="$work/run-$run.json" >/dev/null 2>"$work/run-$run.log" ||
    { cat "$work/run-$run.log" >&2; exit 1; }
done

python3 - "$work"/run-*.json <<'EOF'
import json, statistics, sys

BOUND = 1.2
per_choice = {}
for path in sys.argv[1:]:
    # Keyed by family and choice: the names go on with the rows' arguments and options.
    rows = {tuple(b["name"].split("/")[:2]): b for b in json.load(open(path))["benchmarks"]}
    for (family, choice), row in rows.items():
        if family != "BM_FilterMarginal":
            continue
        plugin = rows.get(("BM_PluginVoicesMarginalWithFilter", choice))
        if plugin is None or "error_occurred" in row or "error_occurred" in plugin:
            print(f"{path}: {choice} failed", file=sys.stderr)
            continue
        per_choice.setdefault(choice, []).append(
            (plugin["extra_voice_sample"], row["net_per_sample"], plugin.get("extra_voice_sample_64", 0.0),
             plugin.get("extra_voice_sample_256", 0.0), row["net_per_sample_64"], row["net_per_sample_256"]))

print("| Choice | Plug-in extra (ns) | at 64 / at 256 | Filter marginal (ns) | at 64 / at 256 | Ratio of medians | "
      "Per process: median [min-max] | Met (<= 1.2) |")
print("|---|---|---|---|---|---|---|---|")
for choice, runs in per_choice.items():
    extra, net, plugin_few, plugin_many, few, many = (statistics.median(column) for column in zip(*runs))
    ratios = [e / n for e, n, *_ in runs]
    ratio = extra / net
    print(f"| {choice} | {extra:.2f} | {plugin_few:.2f} / {plugin_many:.2f} | {net:.2f} | {few:.2f} / {many:.2f} | "
          f"{ratio:.2f} | {statistics.median(ratios):.2f} [{min(ratios):.2f}-{max(ratios):.2f}] ({len(runs)}) | "
          f"{'yes' if ratio <= BOUND else 'no'} |")
EOF
