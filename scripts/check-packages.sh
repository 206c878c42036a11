#!/usr/bin/env bash
# Builds both release archives and uses them as a host developer would: the .deb unpacked
# into a scratch root, its dependencies resolved against this machine, the example host built
# against it with find_package and with pkg-config and run; the Windows .zip unpacked into a
# scratch folder, the example cross-built against it and run under Wine. Each example runs
# twice against the installed stand-ins, and the second run's "GetUserID" answers the user the
# first run signed in. The archives embed settings made here on the spot, never those of
# config/development. The stand-ins keep their state in folders of this run; the user's own
# folders are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=$source_dir/build/package-check
rm -rf "$work" build/packages
mkdir -p "$work"

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

# Settings of this run alone: the development files with fresh keys and credentials made over
# them, so the names and identifiers are the development ones and no key is.
settings=$work/settings
mkdir -p "$settings"
cp config/development/*.json "$settings/"
scripts/generate-development-keys.sh "$settings" >/dev/null
scripts/build-packages.sh "$settings"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-package/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in the package build"
deb=build/packages/tevsdk-identity-wrapper_${version}_amd64.deb
zip=build/packages/TevSDKIdentityWrapper-${version}-win64.zip
[ -f "$deb" ] || fail "no $deb"
[ -f "$zip" ] || fail "no $zip"

# The libraries beside the wrapper in both archives (base names), and the ones that embed the
# deployment's keys (the SSO stand-in checks the wrapper's signatures with its public key).
sdk_libraries=(QndlIdentitySDK QnSSOServices)
keyed_libraries=(TevSDKIdentityWrapper QnSSOServices)

# A key's text lies in a library as it was written into the settings file. No library may hold
# the development key; the keyed ones hold the key of this run.
key_of() { sed -n -E 's/^ *"rsa_public_key": "-----BEGIN RSA PUBLIC KEY-----(.{40}).*/\1/p' "$1"; }
development_key=$(key_of config/development/keys.json)
run_key=$(key_of "$settings/keys.json")
check_keys() {
  local file=$1 base=$2
  if grep -q -F "$development_key" "$file"; then fail "$file carries the development keys"; fi
  if [[ " ${keyed_libraries[*]} " == *" $base "* ]]; then
    grep -q -F "$run_key" "$file" || fail "$file lacks the settings it was built with"
  fi
}

# The ELF note of a Linux library holds the version as two 32-bit words, little-endian:
# major << 16 | minor, then build << 16 | revision.
le_bytes() { printf '%02x %02x %02x %02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
IFS=. read -r major minor build revision <<<"$version"
note_bytes="$(le_bytes $((major << 16 | minor))) $(le_bytes $((${build:-0} << 16 | ${revision:-0})))"
check_version_note() {
  readelf -n "$1" | grep -A2 '^ *TevSDK ' | grep -q "description data: $note_bytes" ||
    fail "$1 carries no version note of $version"
}

# What the example must answer (the exit status says both answers came back).
check_example_output() {
  local output=$1
  grep -q '^GetUserID: {' <<<"$output" || fail "no GetUserID answer: $output"
  grep -q '^Login: {' <<<"$output" || fail "no Login answer: $output"
  grep -q '"_returnCode"' <<<"$output" || fail "an answer without \"_returnCode\": $output"
}

# The example's "GetUserID" (it asks before it signs in) answers 0 with the signed-in user.
check_signed_in_answer() {
  local output=$1 answer
  answer=$(awk '/^GetUserID: \{/ { shown = 1 } /^Login: \{/ { shown = 0 } shown' <<<"$output")
  if ! grep -q '"_returnCode": 0' <<<"$answer" || ! grep -q '"user_info"' <<<"$answer"; then
    fail "the example's GetUserID does not answer a signed-in user: $output"
  fi
}

# Runs the example (the command given) twice: the first run signs in, so the second run's
# "GetUserID" sees that user.
check_example_runs() {
  check_example_output "$("$@" | tr -d '\r')"
  local second
  second=$("$@" | tr -d '\r')
  check_example_output "$second"
  check_signed_in_answer "$second"
}

# The stand-in SSO services library's settings beside an installed wrapper: the user its
# sign-in signs in, and the folder its state goes to.
write_sso_settings() {  # WRAPPER_FOLDER STATE_FOLDER
  cat >"$1/SSOClient.config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<SSOClient>
  <StateFolder>$2</StateFolder>
  <Profile UserId="ada@example.com" DisplayName="Ada Example" Email="ada@example.com"/>
</SSOClient>
EOF
}

echo "== $deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb is not version $version"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libssl3' <<<"$depends" || fail "the .deb does not declare libssl3: $depends"
# Its declared dependencies are met on this machine: installing it would bring in nothing else.
simulation=$(apt-get install --simulate --no-install-recommends "./$deb" 2>&1) ||
  fail "apt-get cannot install the .deb: $simulation"
others=$(sed -n 's/^Inst \([^ ]*\).*/\1/p' <<<"$simulation" | grep -v -x tevsdk-identity-wrapper || true)
[ -z "$others" ] || fail "installing the .deb would also install: $others"

root=$work/root
dpkg-deb -x "$deb" "$root"
pc_file=$(find "$root" -name tevsdk-identity-wrapper.pc)
[ -n "$pc_file" ] || fail "the .deb holds no pkg-config file"
libdir=$(dirname "$(dirname "$pc_file")")
for base in TevSDKIdentityWrapper "${sdk_libraries[@]}"; do
  library=$libdir/lib$base.so
  [ -f "$library" ] || fail "the .deb lacks lib$base.so in the wrapper's folder"
  check_keys "$library" "$base"
  check_version_note "$library"
done
# Local application data of this run, for the identity SDK stand-in and the login cache reader.
mkdir -p "$work/local-app-data"
export XDG_DATA_HOME=$work/local-app-data
write_sso_settings "$libdir" "$work/sso-state"
[ "$("$root/usr/bin/tevsdk-host" --version)" = "tevsdk-host $version" ] || fail "tevsdk-host --version is not $version"
# The installed tool finds the installed library by itself.
host_output=$("$root/usr/bin/tevsdk-host" GetUserID 2>/dev/null) || true
grep -q '"_returnCode"' <<<"$host_output" || fail "the installed tevsdk-host got no answer: $host_output"

warnings="-Wall -Wextra -Werror"
cmake -S examples/host-c -B "$work/find-package" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_C_FLAGS="$warnings" \
  >"$work/find-package.log" || fail "configuring the example failed: $(cat "$work/find-package.log")"
grep -q "TevSDKIdentityWrapper $version from $libdir/cmake" "$work/find-package.log" ||
  fail "find_package did not find version $version in the scratch root: $(cat "$work/find-package.log")"
cmake --build "$work/find-package" >/dev/null
check_example_runs "$work/find-package/host-c"
echo "find_package: the example builds and runs, and its GetUserID answers the signed-in user"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion tevsdk-identity-wrapper)" = "$version" ] || fail "pkg-config does not give version $version"
mkdir -p "$work/pkg-config"
make -s -C "$work/pkg-config" -f "$source_dir/examples/host-c/Makefile" CFLAGS="$warnings"
# A scratch root is not on the loader's path, as /usr/lib is once the .deb is installed.
# Signed out again by starting from no state, so that this build's runs show the sign-in too.
rm -rf "$work/sso-state"
check_example_runs env LD_LIBRARY_PATH="$libdir" "$work/pkg-config/host-c"
echo "pkg-config: the example builds and runs, and its GetUserID answers the signed-in user"
unset PKG_CONFIG_PATH

echo "== $zip"
mkdir -p "$work/windows"
(cd "$work/windows" && cmake -E tar xf "$source_dir/$zip")
folder=$work/windows/TevSDKIdentityWrapper-$version-win64
for file in TevSDKIdentityWrapper.h tevsdk-host.exe cmake/TevSDKIdentityWrapperConfig.cmake; do
  [ -f "$folder/$file" ] || fail "the .zip lacks $file"
done
for base in TevSDKIdentityWrapper "${sdk_libraries[@]}"; do
  [ -f "$folder/$base.dll" ] || fail "the .zip lacks $base.dll"
  check_keys "$folder/$base.dll" "$base"
done
strings -e l "$folder/TevSDKIdentityWrapper.dll" | grep -q -x -F "$version" ||
  fail "the DLL's version resource does not say $version"
cmake -S examples/host-c -B "$work/windows-host" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DTevSDKIdentityWrapper_DIR="$folder/cmake" -DCMAKE_C_FLAGS="$warnings" >"$work/windows-host.log" ||
  fail "configuring the Windows example failed: $(cat "$work/windows-host.log")"
grep -q "TevSDKIdentityWrapper $version from" "$work/windows-host.log" || fail "find_package did not find version $version"
cmake --build "$work/windows-host" >/dev/null

# The program lies outside the unpacked folder and finds the DLL on the path, as a host would.
source scripts/wine-session.sh
wine_session_start "$source_dir/build/windows-package"
# Wine takes the local application data folder from the prefix, not the environment: pointed at
# this run's for the length of the run, and the prefix's own again at the end, also after a run
# that was interrupted.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
point_local_app_data() {
  wine reg add "$shell_folders" /v "Local AppData" /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
}
end_wine_session() {
  point_local_app_data '%USERPROFILE%\AppData\Local' || true
  wine_session_stop
}
trap end_wine_session EXIT
mkdir -p "$work/windows-local-app-data"
point_local_app_data "$(winepath -w "$work/windows-local-app-data")"
write_sso_settings "$folder" "$(winepath -w "$work/windows-sso-state")"
export WINEPATH="Z:${folder//\//\\}"
[ "$(wine "$folder/tevsdk-host.exe" --version | tr -d '\r')" = "tevsdk-host $version" ] ||
  fail "tevsdk-host.exe --version is not $version"
check_example_runs wine "$work/windows-host/host-c.exe"
echo "Windows: the example builds and runs under Wine, and its GetUserID answers the signed-in user"
