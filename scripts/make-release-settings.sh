#!/usr/bin/env bash
# Makes a complete folder of release settings for scripts/build-packages.sh: fresh keys, consumer
# credentials enciphered for the stand-in SSO services library and the stand-in's own settings
# (scripts/generate-development-keys.sh --release), and the settings only the deployer knows:
# the identity SDK client identifiers and the code-signing signer name, given as options or,
# on a terminal, asked for. The folder is then checked as a build's configure checks it.
#
#   scripts/make-release-settings.sh [--identity-client-id-1 ID] [--identity-client-id-2 ID]
#                                    [--signer-name NAME] FOLDER
#
# FOLDER must not exist yet, or be empty; it and its files are readable by their owner alone.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$scripts")

usage() {
  echo "usage: $0 [--identity-client-id-1 ID] [--identity-client-id-2 ID] [--signer-name NAME] FOLDER" >&2
  exit 2
}
client_id_1=
client_id_2=
signer_name=
folder=
while [ $# -gt 0 ]; do
  case "$1" in
    --identity-client-id-1) [ $# -ge 2 ] || usage; client_id_1=$2; shift ;;
    --identity-client-id-2) [ $# -ge 2 ] || usage; client_id_2=$2; shift ;;
    --signer-name) [ $# -ge 2 ] || usage; signer_name=$2; shift ;;
    -*) usage ;;
    *) [ -z "$folder" ] || usage; folder=$1 ;;
  esac
  shift
done
[ -n "$folder" ] || usage

fail() {
  echo "make-release-settings: $*" >&2
  exit 1
}

# A value not given as an option is asked for on a terminal.
ask() {  # VARIABLE OPTION PROMPT
  local -n value=$1
  [ -n "$value" ] && return 0
  [ -t 0 ] || fail "$2 is missing (and standard input is not a terminal to ask on)"
  read -r -p "$3: " value
  [ -n "$value" ] || fail "$2 is missing"
}
ask client_id_1 --identity-client-id-1 "Identity SDK client identifier registered with the flag 0"
ask client_id_2 --identity-client-id-2 "Identity SDK client identifier registered with the flag 1"
ask signer_name --signer-name "Signer name whose code signatures the library accepts"

if [ -e "$folder" ] && { [ ! -d "$folder" ] || [ -n "$(ls -A "$folder")" ]; }; then
  fail "$folder exists and is not an empty folder: the settings are made afresh, never over others"
fi
umask 077
existed=false
[ -d "$folder" ] && existed=true
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
# What a failure leaves: nothing of what was made (a folder that was there stays, empty).
complete=false
clean_up() {
  $complete && return 0
  if $existed; then find "$folder" -mindepth 1 -delete; else rm -rf "$folder"; fi
}
trap clean_up EXIT
case "$folder/" in
  "$source_dir/config/"*) fail "$folder lies in the repository's config/ folder, whose settings are for development" ;;
esac

"$scripts/generate-development-keys.sh" --release "$folder" >/dev/null

# A JSON text: backslashes and quotes escaped. Control characters are left for the check below
# to refuse by name.
json_text() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}
cat >"$folder/identity-sdk.json" <<EOF
{
  "_note": "RELEASE SETTINGS: the identity SDK client identifiers this library registers at every initialisation, the first with the flag 0, the second with the flag 1. Made by scripts/make-release-settings.sh.",
  "identity_sdk_client_id_1": $(json_text "$client_id_1"),
  "identity_sdk_client_id_2": $(json_text "$client_id_2")
}
EOF
cat >"$folder/code-signing.json" <<EOF
{
  "_note": "RELEASE SETTINGS: the signer whose code signatures the library accepts on the SDK libraries it loads. Made by scripts/make-release-settings.sh.",
  "allowed_signer_name": $(json_text "$signer_name")
}
EOF

cmake -DSETTINGS_DIR="$folder" -P "$source_dir/cmake/DeploymentSettingsCheck.cmake" ||
  fail "the settings made are not usable (see above); nothing was kept"
complete=true
cat <<EOF
Wrote the release settings to $folder:
  keys.json, sso-credentials.json, identity-sdk.json, code-signing.json, sso-services/standin-keys.json
They hold the release's private keys: keep the folder secret and out of version control.
Build the release archives with: scripts/build-packages.sh $folder
EOF
