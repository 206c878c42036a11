#!/usr/bin/env bash
# Builds the release archives of both targets into build/packages/: the Linux .deb and the
# Windows .zip, each from its package preset (tests left out), embedding the settings of the
# folder given, laid out as config/development is: the library's *.json files, and the stand-in
# SSO services library's in sso-services/ (scripts/generate-development-keys.sh makes such a
# folder).
# Usage: scripts/build-packages.sh [--allow-development-settings] SETTINGS_FOLDER
# The development settings (config/development) are refused unless the option is given.
set -euo pipefail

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
if [ ! -d "$settings/sso-services" ]; then
  echo "$0: $settings has no sso-services/ folder for the stand-in SSO services library" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
# TEV_JOBS caps the builds' parallel jobs (default: the number of processors).
jobs=${TEV_JOBS:-$(nproc)}

for preset in linux-package windows-package; do
  cmake --preset "$preset" -DTEV_DEPLOYMENT_SETTINGS_DIR="$settings" \
    -DTEV_SSO_STANDIN_SETTINGS_DIR="$settings/sso-services" -DTEV_ALLOW_DEVELOPMENT_SETTINGS="$allow" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  cpack --preset "$preset"
done
