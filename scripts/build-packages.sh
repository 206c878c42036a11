#!/usr/bin/env bash
# Builds the release archives of both targets into build/packages/: the Linux .deb and the
# Windows .zip, each from its package preset (a Release build without the tests), embedding
# the deployment settings of the folder given.
# Usage: scripts/build-packages.sh [--allow-development-settings] SETTINGS_FOLDER
# cpack refuses the development settings (config/development) unless the option is given.
set -euo pipefail
cd "$(dirname "$0")/.."

allow=OFF
if [ "${1:-}" = "--allow-development-settings" ]; then
  allow=ON
  shift
fi
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 [--allow-development-settings] SETTINGS_FOLDER" >&2
  exit 2
fi
settings=$(realpath "$1")
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

for preset in linux-package windows-package; do
  cmake --preset "$preset" -DTEV_DEPLOYMENT_SETTINGS_DIR="$settings" -DTEV_ALLOW_DEVELOPMENT_SETTINGS="$allow" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  cpack --preset "$preset"
done
