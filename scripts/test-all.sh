#!/usr/bin/env bash
# Builds both targets and runs every test: Linux natively, Windows under Wine, then the Linux
# suite again under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
# TEV_JOBS caps the parallel jobs of the builds and test runs (default: the number of processors).
jobs=${TEV_JOBS:-$(nproc)}
# CI runs this script: a warning fails the build here.
strict=(-DTEV_WARNINGS_AS_ERRORS=ON)

cmake --preset linux "${strict[@]}"
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"
# Every fuzz target for a short while, so that a new crash fails the run.
scripts/fuzz.sh 20

# The release archives of both targets, installed and built against as a host developer would.
scripts/check-packages.sh

cmake --preset windows "${strict[@]}"
cmake --build --preset windows -j "$jobs"
source scripts/wine-session.sh
wine_session_start "$PWD/build/windows"
trap wine_session_stop EXIT
ctest --preset windows -j "$jobs"
wine_session_stop

# Debian 12's ThreadSanitizer cannot place its shadow memory when the kernel randomises more
# than 28 bits of the address space; its tests then run without address randomisation.
tsan_runner=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  tsan_runner=(setarch "$(uname -m)" -R)
fi
for preset in linux-asan linux-tsan; do
  cmake --preset "$preset" "${strict[@]}"
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = linux-tsan ]; then
    "${tsan_runner[@]}" ctest --preset "$preset" -j "$jobs"
  else
    ctest --preset "$preset" -j "$jobs"
  fi
done
