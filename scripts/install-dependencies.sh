#!/usr/bin/env bash
# Installs the Debian 12 packages the build and tests need, when any is missing, and the node
# modules of the tests' OpenID Connect provider (tests/oidc, pinned by its lock file).
set -euo pipefail
cd "$(dirname "$0")/.."

# build-essential's g++ brings the sanitizer runtimes of the linux-asan and linux-tsan presets
# (libasan8, liblsan0, libubsan1, libtsan2).
packages=(
  build-essential cmake pkgconf
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  rapidjson-dev googletest libssl-dev openssl osslsigncode libbenchmark-dev
  # HTTP for the stand-in identity SDK's provider sign-in.
  libcurl4-openssl-dev
  # The fuzz targets: clang, libFuzzer and the sanitizer runtimes, llvm-symbolizer for reports.
  clang-14 libclang-rt-14-dev llvm-14
  # A Python host (ctypes) loads two copies of the library in the tests.
  python3
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node and npm are Debian's; a machine that has them from elsewhere keeps its own.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# The provider's modules, once for each version of the lock file.
oidc=tests/oidc
if ! cmp -s "$oidc/package-lock.json" "$oidc/node_modules/.package-lock.installed" 2>/dev/null; then
  echo "Installing the test provider's node modules in $oidc"
  npm ci --prefix "$oidc" --no-audit --no-fund --loglevel=error
  cp "$oidc/package-lock.json" "$oidc/node_modules/.package-lock.installed"
fi
