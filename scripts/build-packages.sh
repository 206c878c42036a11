#!/usr/bin/env bash
# Builds the release archives of both targets into build/packages/: the Linux .deb packages
# (libtevsdkidentitywrapper<major>, libtevsdkidentitywrapper-dev, tevsdk-host) and the Windows
# .zip, each from its package preset (tests left out), embedding the settings of the folder
# given, laid out as config/development is: the library's *.json files, and the stand-in SSO
# services library's in sso-services/ (scripts/make-release-settings.sh makes such a folder).
#
#   scripts/build-packages.sh [--revision N] [--maintainer "Name <address>"]
#                             [--allow-development-settings] SETTINGS_FOLDER
#
# --revision: the packages' Debian revision (default 1), which the .zip's name carries too;
#   raise it for a rebuild of the same version, so that it installs over the last one.
# --maintainer: the packages' maintainer (default: the project's).
# The development settings (config/development) are refused unless the option is given.
# TEV_JOBS caps the builds' parallel jobs (default: the number of processors).
set -euo pipefail

usage() {
  echo "usage: $0 [--revision N] [--maintainer \"Name <address>\"] [--allow-development-settings] SETTINGS_FOLDER" >&2
  exit 2
}
# Each build states every choice, so that none stays behind from an earlier one.
options=(-DTEV_ALLOW_DEVELOPMENT_SETTINGS=OFF -DTEV_PACKAGE_REVISION=1 -UTEV_PACKAGE_MAINTAINER)
settings=
while [ $# -gt 0 ]; do
  case "$1" in
    --allow-development-settings) options+=(-DTEV_ALLOW_DEVELOPMENT_SETTINGS=ON) ;;
    --revision) [ $# -ge 2 ] || usage; options+=(-DTEV_PACKAGE_REVISION="$2"); shift ;;
    --maintainer) [ $# -ge 2 ] || usage; options+=(-DTEV_PACKAGE_MAINTAINER="$2"); shift ;;
    -*) usage ;;
    *) [ -z "$settings" ] || usage; settings=$1 ;;
  esac
  shift
done
[ -n "$settings" ] && [ -d "$settings" ] || usage
settings=$(realpath "$settings")
if [ ! -d "$settings/sso-services" ]; then
  echo "$0: $settings has no sso-services/ folder for the stand-in SSO services library" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
jobs=${TEV_JOBS:-$(nproc)}

for preset in linux-package windows-package; do
  cmake --preset "$preset" -DTEV_DEPLOYMENT_SETTINGS_DIR="$settings" \
    -DTEV_SSO_STANDIN_SETTINGS_DIR="$settings/sso-services" "${options[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  cpack --preset "$preset"
done
