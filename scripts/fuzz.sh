#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (preset linux-fuzz) and runs each for SECONDS (default 60),
# a few at a time, then prints every target's executions, coverage and findings. Exits
# non-zero when any target found something: its inputs stay in build/linux-fuzz/findings/
# until the next run, and each replays with build/linux-fuzz/bin/fuzz-<target> <file>.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   FUZZ_JOBS=N        targets at once (default 4)
#   FUZZ_KEEP_GOING=1  go on past findings (libFuzzer's fork mode) and group them by reason
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;; esac

scripts/install-dependencies.sh
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# Quiet unless something fails.
build_output=$(mktemp)
trap 'rm -f "$build_output"' EXIT
if ! { cmake --preset linux-fuzz && cmake --build --preset linux-fuzz -j "$jobs"; } >"$build_output" 2>&1; then
  cat "$build_output" >&2
  exit 1
fi

build=build/linux-fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for folder in fuzz/*/corpus; do targets+=("$(basename "$(dirname "$folder")")"); done
fi
for target in "${targets[@]}"; do
  [ -x "$build/bin/fuzz-$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
done

# clang 14's sanitizers cannot place their shadow memory when the kernel randomises more than
# 28 bits of the address space; the targets then run without address randomisation.
runner=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One target: its own working corpus (the committed seeds are read, never written), its own
# scratch temporary folder, its findings folder emptied first.
run_target() {
  local target=$1 options=()
  local corpus=$build/corpus/$target findings=$build/findings/$target scratch=$build/scratch/$target
  rm -rf "$findings" "$scratch"
  mkdir -p "$corpus" "$findings" "$scratch" "$build/logs"
  if [ -f "fuzz/$target/options" ]; then read -r -a options <"fuzz/$target/options"; fi
  if [ -n "${FUZZ_KEEP_GOING:-}" ]; then options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1); fi
  TMPDIR=$PWD/$scratch "${runner[@]}" "$build/bin/fuzz-$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="fuzz/$target/$target.dict" -artifact_prefix="$findings/" "${options[@]}" \
    "$corpus" "fuzz/$target/corpus" >"$build/logs/$target.log" 2>&1 || true
  rm -rf "$scratch"
}

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, ${FUZZ_JOBS:-4} at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "${FUZZ_JOBS:-4}" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

# Why an input failed, from a replay: the broken property (without its details, so that alike
# findings group) or the sanitizer's summary.
reason_of() {
  local target=$1 file=$2 scratch=$build/scratch/$1-replay output reason
  case "$(basename "$file")" in
    timeout-*) echo "takes longer than the time limit"; return ;;
    oom-*) echo "takes more memory than the limit"; return ;;
  esac
  mkdir -p "$scratch"
  output=$(TMPDIR=$PWD/$scratch "${runner[@]}" "$build/bin/fuzz-$target" -runs=1 "$file" 2>&1) || true
  rm -rf "$scratch"
  reason=$(grep -m1 -E '^fuzz check failed|^SUMMARY: |ERROR: LeakSanitizer' <<<"$output" |
    sed -E 's/^(fuzz check failed: [^:]*): .*/\1/') || true
  echo "${reason:-no longer fails when replayed}"
}

failed=0
printf '\n%-16s %12s %8s %8s %8s  %s\n' target executions cov ft corpus findings
for target in "${targets[@]}"; do
  log=$build/logs/$target.log
  # The final statistics, or in fork mode the last progress line.
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  found=()
  for file in "$build/findings/$target"/*; do
    case "$(basename "$file")" in crash-* | leak-* | timeout-* | oom-*) found+=("$file") ;; esac
  done
  printf '%-16s %12s %8s %8s %8s  %s\n' "$target" "${executions:-?}" "$(echo "$coverage" | awk '{print $2}')" \
    "$(echo "$coverage" | awk '{print $4}')" "$(find "$build/corpus/$target" -type f | wc -l)" "${#found[@]}"
  [ ${#found[@]} -eq 0 ] && continue
  failed=1
  for file in "${found[@]}"; do printf '%s\t%s\n' "$(reason_of "$target" "$file")" "$file"; done |
    sort | awk -F '\t' '{ count[$1]++; if (!($1 in first)) first[$1] = $2 }
      END { for (r in count) printf "    %d x %s\n        e.g. %s\n", count[r], r, first[r] }'
done
exit "$failed"
