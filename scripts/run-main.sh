#!/usr/bin/env bash
# The main job: builds the Linux target and has the host ask the library who is signed in.
# Pass --windows to build the DLL and ask through tevsdk-host.exe under Wine instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-dependencies.sh

preset=linux
[ "${1:-}" = "--windows" ] && preset=windows
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target tevsdk-host TevSDKIdentityWrapper -j "$(nproc)" >/dev/null

if [ "$preset" = windows ]; then
  source scripts/wine-session.sh
  wine_session_start "$PWD/build/windows"
  trap wine_session_stop EXIT
  status=0
  wine build/windows/bin/tevsdk-host.exe GetUserID '{}' || status=$?
else
  status=0
  build/linux/bin/tevsdk-host GetUserID '{}' || status=$?
fi
echo "tevsdk-host exit status: $status"
exit "$status"
