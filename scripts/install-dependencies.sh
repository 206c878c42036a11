#!/usr/bin/env bash
# Installs the Debian 12 packages the build and tests need, when any is missing.
set -euo pipefail

# build-essential's g++ brings the sanitizer runtimes of the linux-asan and linux-tsan presets
# (libasan8, liblsan0, libubsan1, libtsan2).
packages=(
  build-essential cmake pkgconf
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  rapidjson-dev googletest libssl-dev openssl osslsigncode libbenchmark-dev
  # The fuzz targets: clang, libFuzzer and the sanitizer runtimes, llvm-symbolizer for reports.
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
