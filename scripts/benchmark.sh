#!/usr/bin/env bash
# Builds the benchmarks (Linux build) and runs them, then prints one table: each hot path against
# its floor, measured side by side in the same run, with the ratio and its goal. Every run's own
# figures go to build/linux/benchmark-results.txt. Arguments are handed to the benchmark program,
# for example --benchmark_filter='message' or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

cmake --preset linux >/dev/null
cmake --build --preset linux --target tev_benchmarks -j "$jobs" >/dev/null

results=build/linux/benchmark-results.txt
echo "Running the benchmarks (a few minutes); each run is written to $results" >&2
build/linux/bin/tev_benchmarks --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 --benchmark_color=false "$@" >"$results" 2>&1
sed -n '/^hot path/,$p' "$results"
