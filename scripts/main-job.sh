#!/usr/bin/env bash
# The main job's steps: tevsdk-host asks the built library, against the stand-in identity SDK
# and SSO services libraries beside it, to sign in and report the user with a token on each
# back end, to answer from the login cache while the SSO stand-in is offline, and to sign out.
#
#   scripts/main-job.sh BIN_FOLDER [--windows] [--oidc]
#
# --oidc shows instead a real sign-in on the identity SDK path: the stand-in in its provider mode
# against the tests' OpenID Connect provider (tests/oidc, under node on 127.0.0.1), with the
# scripted user agent as the browser, then the user seen by a second host process, and the
# sign-out that revokes the tokens.
#
# BIN_FOLDER is a preset's build/<preset>/bin, already built (scripts/run-main.sh builds it).
# Everything runs in a fresh folder of its own, removed at the end: copies of the programs, the
# stand-ins' settings, the local application data folder where both stand-ins keep their state
# and the login cache lies, and the temporary folder that holds the logger's marker. The user's
# own folders are never touched. Under Wine (--windows) the known folders come from a Wine
# prefix: a prefix kept for the main job alone (beside BIN_FOLDER), whose "Local AppData" and
# temporary folder are pointed at the run's folders for the length of the run.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BIN_FOLDER [--windows]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
windows=false
oidc=false
for option in "${@:2}"; do
  case "$option" in
    --windows) windows=true ;;
    --oidc) oidc=true ;;
    *) echo "usage: $0 BIN_FOLDER [--windows] [--oidc]" >&2; exit 2 ;;
  esac
done

run=$(mktemp -d "${TMPDIR:-/tmp}/tev-main-job.XXXXXX")
app=$run/app
data=$run/local-app-data
temp=$run/temp
mkdir -p "$app" "$data" "$temp"

cleanup() {
  local status=$?
  if declare -F wine_main_job_end >/dev/null; then wine_main_job_end || true; fi
  # The provider ends once its lease is gone.
  rm -f "$run/provider/lease"
  if [ -n "${provider_pid:-}" ]; then wait "$provider_pid" 2>/dev/null || true; fi
  rm -rf "$run"
  exit "$status"
}
trap cleanup EXIT

if $windows; then
  files=(tevsdk-host.exe TevSDKIdentityWrapper.dll QndlIdentitySDK.dll QnSSOServices.dll)
  host=("wine" "$app/tevsdk-host.exe")
else
  files=(tevsdk-host libTevSDKIdentityWrapper.so.1 libQndlIdentitySDK.so libQnSSOServices.so)
  host=("$app/tevsdk-host")
fi
for file in "${files[@]}"; do
  if [ ! -f "$bin/$file" ]; then
    echo "main-job: $bin/$file is missing; build the preset first (scripts/run-main.sh)" >&2
    exit 2
  fi
  cp "$bin/$file" "$app/"
done

# The SSO stand-in reads its settings beside the library; its state goes to the default place,
# the login cache folder in local application data, where the library's cache reader looks.
sso_settings() {
  cat >"$app/SSOClient.config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<SSOClient>
  <Offline>$1</Offline>
  <Profile UserId="ada@example.com" DisplayName="Ada Example" Email="ada@example.com"/>
</SSOClient>
EOF
}
sso_settings false
# The identity SDK stand-in signs in the user of its profile.
mkdir -p "$data/QndlIdentitySDK-standin"
echo '{"user_id": "grace@example.com"}' >"$data/QndlIdentitySDK-standin/profile.json"
# DEBUG lines too, such as the one that tells an answer comes from the login cache.
touch "$temp/tevdebug"

if $windows; then
  prefix=$(dirname "$bin")/main-job-wineprefix
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # One run at a time per prefix: the folders it points at belong to that run.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    echo "Booting the main job's Wine prefix in $prefix (once)"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p 2>/dev/null || true
  shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
  point_folders() {  # local-app-data temporary-folder, as Windows paths
    wine reg add "$shell_folders" /v "Local AppData" /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
    wine reg add 'HKCU\Environment' /v TMP /t REG_EXPAND_SZ /d "$2" /f >/dev/null 2>&1
    wine reg add 'HKCU\Environment' /v TEMP /t REG_EXPAND_SZ /d "$2" /f >/dev/null 2>&1
  }
  wine_main_job_end() {
    # The prefix's own folders again, also after a run that was interrupted.
    point_folders '%USERPROFILE%\AppData\Local' '%USERPROFILE%\Temp'
    wineserver -k >/dev/null 2>&1 || true
  }
  point_folders "$(winepath -w "$data")" "$(winepath -w "$temp")"
else
  export XDG_DATA_HOME=$data TMPDIR=$temp
fi

if $oidc; then
  if [ ! -f "$root/tests/oidc/node_modules/oidc-provider/package.json" ]; then
    echo "main-job: the test provider's node modules are missing; run scripts/install-dependencies.sh" >&2
    exit 2
  fi
  node=$(command -v node)
  mkdir -p "$run/provider"
  touch "$run/provider/lease"
  node "$root/tests/oidc/provider.mjs" --dir "$run/provider" --lifetime 600 &
  provider_pid=$!
  for _ in $(seq 150); do [ -f "$run/provider/provider.json" ] && break; sleep 0.1; done
  if [ ! -f "$run/provider/provider.json" ]; then
    echo "main-job: the test provider did not start ($run/provider/provider.log)" >&2
    exit 1
  fi
  # Under Wine the stand-in starts the Linux node by its path on the Z: drive; its arguments
  # stay Unix paths.
  browser_program=$node
  $windows && browser_program="Z:${node//\//\\}"
  node -e '
const fs = require("fs");
const [facts, settings, program, agent] = process.argv.slice(1);
const provider = JSON.parse(fs.readFileSync(facts));
fs.writeFileSync(settings, JSON.stringify({
  _note: "the main job: sign in with the test OpenID Connect provider",
  openid_connect: {
    issuer: provider.issuer,
    client_id: provider.client_id,
    browser: [program, agent, "--login", "grace", "{url}"],
    sign_in_timeout_s: 30,
  },
}, null, 2));' "$run/provider/provider.json" "$app/QndlIdentitySDK.settings.json" "$browser_program" \
    "$root/tests/oidc/user-agent.mjs"
fi

step=0
# step TITLE EXPLANATION MESSAGE JSON [MESSAGE JSON]...
run_step() {
  local title=$1 explanation=$2
  shift 2
  step=$((step + 1))
  printf '\n=== Step %d: %s ===\n%s\n\n' "$step" "$title" "$explanation"
  # Requests and answers on standard output, log lines on standard error, in the order they
  # happen; tokens are shown by their length only.
  "${host[@]}" --show-requests "$@" 2>&1 | tr -d '\r'
  local status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "main-job: step $step ended with status $status" >&2
    exit 1
  fi
}

echo "Main job: tevsdk-host and the stand-ins in $app"
echo "Local application data of this run: $data"

if $oidc; then
  issuer=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).issuer)' "$run/provider/provider.json")
  echo "OpenID Connect provider: $issuer"

  run_step "identity SDK: sign in with the OpenID Connect provider, then the user with a token" \
    "The stand-in discovers the provider, listens on 127.0.0.1 and opens the authorization URL (PKCE, state, nonce) in the browser: here a scripted user agent that signs in as grace on the provider's login page and consents. The stand-in takes the redirect, exchanges the code and checks the ID token before anyone counts as signed in." \
    Login '{"idsdk": true, "wait": 20000, "access_token": true, "_timeout": 3000}'

  run_step "another process sees the sign-in" \
    "A second tevsdk-host reads the session the first one left (readable by the user alone; enciphered for the user on Windows) and gets the provider's access token." \
    GetUserID '{"idsdk": true, "access_token": true, "_timeout": 3000}'

  run_step "sign out, and the provider revokes the tokens" \
    "The sign-out forgets the session and asks the provider's revocation endpoint to revoke its tokens; then nobody is signed in." \
    Login '{"idsdk": true, "logged_in": false, "wait": 5000}' \
    GetUserID '{"idsdk": true}'

  printf '\nThe stand-in identity SDK log of this run:\n'
  sed 's/^/  /' "$data/QndlIdentitySDK-standin/QndlIdentitySDK.log"
  printf '\nMain job done: a real sign-in with an OpenID Connect provider, every answer with "_returnCode" 0.\n'
  exit 0
fi

run_step "identity SDK: sign in, then the user with a token" \
  "Requests with \"idsdk\" go to the identity SDK stand-in, which completes a sign-in a moment later." \
  Login '{"idsdk": true, "wait": 5000}' \
  GetUserID '{"idsdk": true, "access_token": true, "_timeout": 3000}'

run_step "SSO services: sign in, then the user with a token" \
  "Other requests go to the SSO services stand-in; it signs the profile's user in and hands out a token once the library has signed its challenge." \
  Login '{}' \
  GetUserID '{"access_token": true}'

sso_settings true
run_step "SSO services offline: the answer from the login cache" \
  "The SSO stand-in now has no network: it still knows the user but issues no token, so the library completes the answer from the login cache files the stand-in wrote." \
  GetUserID '{"access_token": true}'

sso_settings false
run_step "sign out of both, and nobody is signed in" \
  "A sign-out on the identity SDK answers with its request. Afterwards neither back end nor the login cache knows a user, so the questions are answered with the return code alone." \
  Login '{"logged_in": false}' \
  Login '{"idsdk": true, "logged_in": false, "wait": 5000}' \
  GetUserID '{"access_token": true}' \
  GetUserID '{"idsdk": true}'

printf '\nMain job done: every answer had "_returnCode" 0.\n'
