#!/usr/bin/env bash
# Writes a fresh DEVELOPMENT-ONLY key set as a deployment settings file:
#   rsa_private_key_1..3   the RSA-1024 private key, PKCS#1 PEM on one line (872 characters),
#                          in pieces of 287, 320 and 265 characters
#   rsa_public_key         the public key of the pair, PKCS#1 PEM on one line
#   aes_key_encrypted      a random AES-256 key, RSA-encrypted (PKCS#1 v1.5) with the public key, Base64
#   aes_iv_encrypted       a random 16-byte IV, enciphered the same way
# Usage: scripts/generate-development-keys.sh [output.json]   (default: config/development/keys.json)
# A new key set invalidates whatever was enciphered or signed with the previous one.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-config/development/keys.json}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 077

one_line() { tr -d '\r\n' <"$1"; }

# A 1024-bit key's DER form varies by a few bytes with the sizes of its integers; most keys
# give the 872-character text the pieces are cut for, so draw until one does.
private_key=
for _ in $(seq 1 50); do
  openssl genrsa -traditional -out "$work/private.pem" 1024 2>/dev/null
  private_key=$(one_line "$work/private.pem")
  [ ${#private_key} -eq 872 ] && break
done
if [ ${#private_key} -ne 872 ]; then
  echo "no 1024-bit key of the expected text length after 50 draws" >&2
  exit 1
fi
openssl rsa -in "$work/private.pem" -RSAPublicKey_out -out "$work/public.pem" 2>/dev/null
public_key=$(one_line "$work/public.pem")

openssl rand -out "$work/aes.key" 32
openssl rand -out "$work/aes.iv" 16
encipher() { openssl pkeyutl -encrypt -pubin -inkey "$work/public.pem" -in "$1" | openssl base64 -A; }
aes_key=$(encipher "$work/aes.key")
aes_iv=$(encipher "$work/aes.iv")

cat >"$output" <<EOF
{
  "_note": "DEVELOPMENT ONLY: test keys made by scripts/generate-development-keys.sh. Never ship them; a release build points TEV_DEPLOYMENT_SETTINGS_DIR at its own settings.",
  "rsa_private_key_1": "${private_key:0:287}",
  "rsa_private_key_2": "${private_key:287:320}",
  "rsa_private_key_3": "${private_key:607:265}",
  "rsa_public_key": "${public_key}",
  "aes_key_encrypted": "${aes_key}",
  "aes_iv_encrypted": "${aes_iv}"
}
EOF
chmod 644 "$output"
echo "Wrote $output"
