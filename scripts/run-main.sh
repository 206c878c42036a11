#!/usr/bin/env bash
# The main job: builds the library, the host tool and both stand-ins for Linux, then has
# tevsdk-host show a sign-in and the user with a token on each back end, the answer from the
# login cache while the SSO stand-in is offline, and a sign-out (scripts/main-job.sh), in
# folders of the run's own. Pass --windows to build the DLLs and run tevsdk-host.exe under Wine,
# and --oidc for a real sign-in with the tests' OpenID Connect provider instead.
# TEV_JOBS caps the build's parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=linux
dependencies=(linux)
for option in "$@"; do
  case "$option" in
    --windows) preset=windows; dependencies[0]=windows ;;
    --oidc) dependencies+=(oidc) ;;
    *) echo "usage: $0 [--windows] [--oidc]" >&2; exit 2 ;;
  esac
done
# Only what this job needs: no Wine for the Linux job, no node without --oidc.
scripts/install-dependencies.sh "${dependencies[@]}"
jobs=${TEV_JOBS:-$(nproc)}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" \
  --target tevsdk-host TevSDKIdentityWrapper tev_identity_sdk_standin tev_sso_services_standin >/dev/null
exec scripts/main-job.sh "build/$preset/bin" "$@"
