#!/usr/bin/env bash
# Runs a Windows program under Wine. The prefix defaults to one beside the program's bin
# folder, so ctest, test discovery and ad-hoc runs share the build's own prefix.
set -e
if [ -z "${WINEPREFIX:-}" ]; then
  program_dir=$(cd "$(dirname "$1")" && pwd)
  export WINEPREFIX="${program_dir%/bin}/wineprefix"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
