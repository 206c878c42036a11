#!/usr/bin/env bash
# Installs what the jobs named need, when any of it is missing: Debian 12 packages, and the node
# modules of the tests' OpenID Connect provider (tests/oidc, pinned by its lock file).
#
#   scripts/install-dependencies.sh [JOB...]
#
# Jobs: linux (configure, build and run the linux preset), windows (the windows preset: the
# cross build and Wine), tests (what the tests need besides their preset), oidc (node and the
# test provider), fuzz (the linux-fuzz preset), packages (scripts/check-packages.sh: lintian,
# the ABI check). Without a job: all of them, as scripts/test-all.sh needs. The installers' output goes to build/install-dependencies.log; one
# line says what each step installs, and a failed step shows the end of the log.
set -euo pipefail
cd "$(dirname "$0")/.."

# One list per job, one package a line. What every preset's configure needs is in `common`.
common_packages=(
  build-essential
  cmake
  pkgconf
  rapidjson-dev
  # GoogleTest's sources: every configure builds them for its target.
  googletest
  # The configure checks the deployment settings and makes the signing fixtures with it.
  openssl
)
# build-essential's g++ brings the sanitizer runtimes of the linux-asan and linux-tsan presets
# (libasan8, liblsan0, libubsan1, libtsan2).
linux_packages=(
  libssl-dev
  # HTTP for the stand-in identity SDK's provider sign-in.
  libcurl4-openssl-dev
  libbenchmark-dev
)
windows_packages=(
  g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  wine
  wine64
  osslsigncode
)
tests_packages=(
  # Clock jumps (libfaketime) and slowed system calls (strace) for the stand-ins' tests.
  faketime
  strace
  # A Python host (ctypes) loads two copies of the library in the tests.
  python3
)
# Node and npm are Debian's; a machine that has them from elsewhere keeps its own.
oidc_packages=(
  nodejs
  npm
)
# clang, libFuzzer and the sanitizer runtimes, llvm-symbolizer for reports.
fuzz_packages=(
  clang-14
  libclang-rt-14-dev
  llvm-14
)
# The archives and their checks: dpkg-shlibdeps, tevsdk-host's manual page, lintian,
# libabigail's abidw and abidiff.
packages_packages=(
  dpkg-dev
  file
  help2man
  lintian
  abigail-tools
)

jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(linux windows tests oidc fuzz packages)
wanted=("${common_packages[@]}")
oidc=false
for job in "${jobs[@]}"; do
  case "$job" in
    linux) wanted+=("${linux_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    tests) wanted+=("${tests_packages[@]}") ;;
    oidc) wanted+=("${oidc_packages[@]}"); oidc=true ;;
    fuzz) wanted+=("${fuzz_packages[@]}") ;;
    packages) wanted+=("${packages_packages[@]}" "${linux_packages[@]}" "${windows_packages[@]}") ;;
    *) echo "usage: $0 [linux|windows|tests|oidc|fuzz|packages]..." >&2; exit 2 ;;
  esac
done

mkdir -p build
log=build/install-dependencies.log
: >"$log"
# step DESCRIPTION COMMAND...: one line on the terminal, the command's output in the log.
step() {
  local description=$1
  shift
  echo "$description (output in $log)"
  printf '\n== %s\n$ %s\n' "$description" "$*" >>"$log"
  if ! "$@" >>"$log" 2>&1; then
    echo "install-dependencies: $description failed; the end of $log:" >&2
    tail -n 25 "$log" | sed 's/^/  /' >&2
    exit 1
  fi
}

installed() {
  case "$1" in
    nodejs) command -v node >/dev/null 2>&1 ;;
    npm) command -v npm >/dev/null 2>&1 ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ;;
  esac
}
missing=()
for package in "${wanted[@]}"; do
  installed "$package" || [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Another installer may hold dpkg's lock for a while.
  apt_options=(-o DPkg::Lock::Timeout=300)
  step "Updating the package lists" "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update
  step "Installing ${missing[*]}" "${sudo_cmd[@]}" apt-get "${apt_options[@]}" install -y "${missing[@]}"
fi

# The provider's modules, once for each version of the lock file.
oidc_folder=tests/oidc
if $oidc && ! cmp -s "$oidc_folder/package-lock.json" "$oidc_folder/node_modules/.package-lock.installed" 2>/dev/null; then
  step "Installing the test provider's node modules in $oidc_folder" \
    npm ci --prefix "$oidc_folder" --no-audit --no-fund --loglevel=error
  cp "$oidc_folder/package-lock.json" "$oidc_folder/node_modules/.package-lock.installed"
fi
