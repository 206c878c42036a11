#!/usr/bin/env bash
# Writes a fresh DEVELOPMENT-ONLY set of deployment settings into a settings folder
# (default: config/development):
#
# keys.json (the library's key settings)
#   rsa_private_key_1..3   the RSA-1024 private key, PKCS#1 PEM on one line (872 characters),
#                          in pieces of 287, 320 and 265 characters
#   rsa_public_key         the public key of the pair, PKCS#1 PEM on one line
#   aes_key_encrypted      a random AES-256 key, RSA-encrypted (PKCS#1 v1.5) with the public key, Base64
#   aes_iv_encrypted       a random 16-byte IV, enciphered the same way
#
# sso-credentials.json (the consumer credentials the library hands the SSO services)
#   sso_server<N>_consumer_key, sso_server<N>_consumer_secret, sso_server<N>_oauth2_consumer_key,
#   sso_server<N>_oauth2_consumer_secret for the servers 0 and 1: each a random credential,
#   RSA-encrypted (PKCS#1 v1.5) with the stand-in SSO services library's public key, Base64
#   (172 characters, 128 bytes)
#
# sso-services/standin-keys.json (the stand-in SSO services library's own settings, which the
# library itself does not embed; the key names are those the project's cryptor reads)
#   rsa_private_key_1..3   the stand-in's own RSA-1024 private key, which deciphers the
#                          credentials, in pieces as above
#   rsa_public_key         a copy of keys.json's public key, which checks the library's signatures
#   aes_key_encrypted, aes_iv_encrypted  the AES key and IV of keys.json, enciphered with the
#                          stand-in's public key
#   server<N>_consumer_key ... server<N>_oauth2_consumer_secret  the credentials in the clear,
#                          which the stand-in compares with what it deciphers
#
# Usage: scripts/generate-development-keys.sh [--keep-keys] [--release] [settings folder]
#   --keep-keys  keeps keys.json (and so everything signed or enciphered with it) and renews
#                only the credentials and the stand-in's settings, taking the AES key and IV
#                from keys.json
#   --release    labels the files as a release's secrets, readable by their owner alone
#                (scripts/make-release-settings.sh makes a whole release folder with it)
# A new key set invalidates whatever was enciphered or signed with the previous one.
set -euo pipefail

keep_keys=false
release=false
while [ $# -gt 0 ]; do
  case "$1" in
    --keep-keys) keep_keys=true ;;
    --release) release=true ;;
    -*) echo "usage: $0 [--keep-keys] [--release] [settings folder]" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
folder=${1:-$(dirname "$0")/../config/development}
umask 077
mkdir -p "$folder/sso-services"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What each file's note says, and who may read it: the development files are in the repository
# for everyone; a release's are its secrets.
if $release; then
  mode=600
  label="RELEASE SETTINGS, SECRET"
  never_ship="Keep them out of version control and readable by the release builder alone."
else
  mode=644
  label="DEVELOPMENT ONLY"
  never_ship="Never ship them; a release build points TEV_DEPLOYMENT_SETTINGS_DIR at its own settings."
fi

one_line() { tr -d '\r\n' <"$1"; }
# A one-line PEM text back in the armour openssl reads: header, body in lines of 64, footer.
pem_lines() {
  local text=$1 header footer body
  header=$(printf '%s' "$text" | sed -E 's/^(-----BEGIN [A-Z ]+-----).*$/\1/')
  footer=$(printf '%s' "$text" | sed -E 's/^.*(-----END [A-Z ]+-----)$/\1/')
  body=${text#"$header"}
  body=${body%"$footer"}
  printf '%s\n' "$header"
  printf '%s' "$body" | fold -w 64
  printf '\n%s\n' "$footer"
}
# The value of a flat settings file's member (values hold no quotes or escapes).
setting() { sed -n -E "s/^ *\"$2\": \"([^\"]*)\",?$/\1/p" "$1"; }
# A 1024-bit key on one line. Its DER form varies by a few bytes with the sizes of its
# integers; with a length given, draw until a key has exactly that text length.
new_private_key() {
  local out=$1 length=${2:-} text=
  for _ in $(seq 1 50); do
    openssl genrsa -traditional -out "$out" 1024 2>/dev/null
    text=$(one_line "$out")
    if [ -z "$length" ] || [ ${#text} -eq "$length" ]; then
      return 0
    fi
  done
  echo "no 1024-bit key of the text length $length after 50 draws" >&2
  exit 1
}
# Base64 of the file enciphered (RSA PKCS#1 v1.5) with the public key.
encipher_file() { openssl pkeyutl -encrypt -pubin -inkey "$1" -in "$2" | openssl base64 -A; }
encipher_text() { printf '%s' "$2" | openssl pkeyutl -encrypt -pubin -inkey "$1" | openssl base64 -A; }

keys=$folder/keys.json
if $keep_keys; then
  [ -f "$keys" ] || { echo "$keys not found" >&2; exit 1; }
  private_key="$(setting "$keys" rsa_private_key_1)$(setting "$keys" rsa_private_key_2)$(setting "$keys" rsa_private_key_3)"
  public_key=$(setting "$keys" rsa_public_key)
  pem_lines "$private_key" >"$work/private.pem"
  setting "$keys" aes_key_encrypted | openssl base64 -d -A | openssl pkeyutl -decrypt -inkey "$work/private.pem" -out "$work/aes.key"
  setting "$keys" aes_iv_encrypted | openssl base64 -d -A | openssl pkeyutl -decrypt -inkey "$work/private.pem" -out "$work/aes.iv"
else
  new_private_key "$work/private.pem" 872
  private_key=$(one_line "$work/private.pem")
  openssl rsa -in "$work/private.pem" -RSAPublicKey_out -out "$work/public.pem" 2>/dev/null
  public_key=$(one_line "$work/public.pem")
  openssl rand -out "$work/aes.key" 32
  openssl rand -out "$work/aes.iv" 16
  aes_key=$(encipher_file "$work/public.pem" "$work/aes.key")
  aes_iv=$(encipher_file "$work/public.pem" "$work/aes.iv")
  cat >"$keys" <<EOF
{
  "_note": "${label}: keys made by scripts/generate-development-keys.sh. ${never_ship}",
  "rsa_private_key_1": "${private_key:0:287}",
  "rsa_private_key_2": "${private_key:287:320}",
  "rsa_private_key_3": "${private_key:607:265}",
  "rsa_public_key": "${public_key}",
  "aes_key_encrypted": "${aes_key}",
  "aes_iv_encrypted": "${aes_iv}"
}
EOF
  chmod "$mode" "$keys"
  echo "Wrote $keys"
fi

# The stand-in's own key pair, which the credentials are enciphered to.
new_private_key "$work/standin.pem" 872
standin_private_key=$(one_line "$work/standin.pem")
openssl rsa -in "$work/standin.pem" -pubout -out "$work/standin-public.pem" 2>/dev/null

roles="consumer_key consumer_secret oauth2_consumer_key oauth2_consumer_secret"
credential_lines=
expected_lines=
for server in 0 1; do
  for role in $roles; do
    plain="tev-dev-server${server}-${role//_/-}-$(openssl rand -hex 24)"
    cipher=$(encipher_text "$work/standin-public.pem" "$plain")
    credential_lines+="  \"sso_server${server}_${role}\": \"${cipher}\","$'\n'
    expected_lines+="  \"server${server}_${role}\": \"${plain}\","$'\n'
  done
done

credentials=$folder/sso-credentials.json
{
  printf '{\n'
  printf '  "_note": "%s: consumer credentials made by scripts/generate-development-keys.sh, enciphered for the stand-in SSO services library. %s",\n' "$label" "$never_ship"
  printf '%s' "${credential_lines%,$'\n'}"
  printf '\n}\n'
} >"$credentials"
chmod "$mode" "$credentials"
echo "Wrote $credentials"

standin=$folder/sso-services/standin-keys.json
{
  printf '{\n'
  printf '  "_note": "%s: the stand-in SSO services library'"'"'s own settings, made by scripts/generate-development-keys.sh: its own private key, the library'"'"'s public key and the AES key enciphered for it, and the credentials it expects. %s",\n' "$label" "$never_ship"
  printf '  "rsa_private_key_1": "%s",\n' "${standin_private_key:0:287}"
  printf '  "rsa_private_key_2": "%s",\n' "${standin_private_key:287:320}"
  printf '  "rsa_private_key_3": "%s",\n' "${standin_private_key:607:265}"
  printf '  "rsa_public_key": "%s",\n' "$public_key"
  printf '  "aes_key_encrypted": "%s",\n' "$(encipher_file "$work/standin-public.pem" "$work/aes.key")"
  printf '  "aes_iv_encrypted": "%s",\n' "$(encipher_file "$work/standin-public.pem" "$work/aes.iv")"
  printf '%s' "${expected_lines%,$'\n'}"
  printf '\n}\n'
} >"$standin"
chmod "$mode" "$standin"
echo "Wrote $standin"
