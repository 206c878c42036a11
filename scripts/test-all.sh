#!/usr/bin/env bash
# Builds both targets and runs every test: Linux natively, Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh
jobs=$(nproc)

cmake --preset linux
cmake --build --preset linux -j "$jobs"
ctest --preset linux -j "$jobs"
# Every fuzz target for a short while, so that a new crash fails the run.
scripts/fuzz.sh 20

cmake --preset windows
cmake --build --preset windows -j "$jobs"
source scripts/wine-session.sh
wine_session_start "$PWD/build/windows"
trap wine_session_stop EXIT
ctest --preset windows -j "$jobs"
