#!/usr/bin/env bash
# Makes a release as the README's release section does, and uses it as a host developer would.
# A settings folder from scripts/make-release-settings.sh, never config/development, goes into
# scripts/build-packages.sh. The .deb packages pass lintian (no error, no warning but those
# packaging/lintian/ overrides with their reason), the packaged library keeps the interface of
# its ABI baseline (abi/), the packages unpack together into a scratch root with dpkg and the
# next revision unpacks over them, and what they need is on this machine. The example host the
# development package installs is built against them with find_package and with pkg-config,
# records the SONAME, and runs; the Windows .zip is unpacked, the example it holds cross-built
# against it and run under Wine. Each example runs twice against the installed stand-ins, and
# the second run's "GetUserID" answers the user the first run signed in. The stand-ins keep
# their state in folders of this run; the user's own folders are left alone.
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

# Settings of this run alone, made as a deployer makes them.
settings=$work/settings
scripts/make-release-settings.sh --identity-client-id-1 tev-package-check-client-0 \
  --identity-client-id-2 tev-package-check-client-1 --signer-name "TevSDK Package Check Signing" \
  "$settings" >/dev/null
scripts/build-packages.sh "$settings"

# The versions: the project's (the programs and the libraries' version notes say it), and the
# packages', with its Debian revision.
cpack_setting() { sed -n "s/^set($1 \"\(.*\)\")$/\1/p" build/linux-package/CPackConfig.cmake; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-package/CMakeCache.txt)
revision=$(cpack_setting CPACK_DEBIAN_PACKAGE_RELEASE)
package_version=$(cpack_setting CPACK_DEBIAN_PACKAGE_VERSION)-$revision
[ -n "$version" ] && [ "$revision" = 1 ] || fail "no project version or not revision 1 in the package build"
major=${version%%.*}
soname=libTevSDKIdentityWrapper.so.$major
runtime_package=libtevsdkidentitywrapper$major
packages=("$runtime_package" libtevsdkidentitywrapper-dev tevsdk-host)
debs=()
for package in "${packages[@]}"; do
  debs+=("build/packages/${package}_${package_version}_amd64.deb")
done
zip=build/packages/TevSDKIdentityWrapper-${package_version}-win64.zip
for archive in "${debs[@]}" "$zip"; do
  [ -f "$archive" ] || fail "no $archive"
done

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
IFS=. read -r v_major v_minor v_build v_revision <<<"$version"
note_bytes="$(le_bytes $((v_major << 16 | v_minor))) $(le_bytes $((${v_build:-0} << 16 | ${v_revision:-0})))"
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

# The installed guide names the files beside it by their places in the source tree: each one
# it names must be installed there.
check_guide_references() {  # DOCUMENTATION_FOLDER
  local folder=$1 reference missing=()
  [ -f "$folder/messages.md" ] || fail "$folder holds no messages.md"
  while read -r reference; do
    [ -e "$folder/$reference" ] || missing+=("$reference")
  done < <(grep -o '`[^`]*`' "$folder/messages.md" | tr -d '`' |
    grep -E '^(README\.md|(abi|benchmarks|cmake|config|docs|examples|fuzz|include|packaging|scripts|src|standins|tests|tools)/[^ ]*)$' |
    sort -u)
  [ ${#missing[@]} -eq 0 ] || fail "$folder/messages.md names files that are not installed: ${missing[*]}"
}

warnings="-Wall -Wextra -Werror"

echo "== ${debs[*]}"
# lintian: no error, and no warning that the packages do not override with its reason.
lintian_status=0
lintian_output=$(lintian --show-overrides "${debs[@]}" 2>&1) || lintian_status=$?
if grep -q '^[EW]: ' <<<"$lintian_output" || [ "$lintian_status" -ne 0 ]; then
  fail "lintian finds errors or warnings (status $lintian_status):
$lintian_output"
fi
overridden=$(grep -c '^O: ' <<<"$lintian_output" || true)
echo "lintian: no error or warning ($overridden overridden in packaging/lintian/, each with its reason)"

# The packaged library keeps the interface of its baseline (the build tree's copy, which keeps
# the debug information the package's stripped copy lacks).
library=build/linux-package/bin/$soname
[ "$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" = "$soname" ] ||
  fail "$library does not have the SONAME $soname"
cmake -DLIBRARY="$library" -DBASELINE="abi/$soname.abi" -DHEADER=include/TevSDKIdentityWrapper.h \
  -P cmake/AbiCheck.cmake || fail "the packaged library does not have the interface of abi/$soname.abi"

for deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] || fail "$deb is not version $package_version"
done
grep -q 'libssl3' <<<"$(dpkg-deb -f "${debs[0]}" Depends)" || fail "${debs[0]} does not declare libssl3"
for deb in "${debs[@]:1}"; do
  grep -q -F "$runtime_package (= $package_version)" <<<"$(dpkg-deb -f "$deb" Depends)" ||
    fail "$deb does not depend on $runtime_package $package_version"
done
# Their declared dependencies are met on this machine: installing them brings in nothing else.
simulation=$(apt-get install --simulate --no-install-recommends "${debs[@]/#/./}" 2>&1) ||
  fail "apt-get cannot install the packages: $simulation"
others=$(sed -n 's/^Inst \([^ ]*\).*/\1/p' <<<"$simulation" | grep -v -x -F "${packages[@]/#/-e}" || true)
[ -z "$others" ] || fail "installing the packages would also install: $others"

# dpkg unpacks them together into a scratch root (no file belongs to two of them), and the next
# revision of the same build over them, as an upgrade does.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_scratch() {
  dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1 ||
    fail "dpkg $* failed: $(cat "$work/dpkg.log")"
}
installed_version() { dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Version}' "$1"; }
dpkg_scratch --unpack "${debs[@]}"
next_revision=$((revision + 1))
cmake --preset linux-package -DTEV_PACKAGE_REVISION=$next_revision >/dev/null
cpack --preset linux-package -B "$work/next-revision" >/dev/null
cmake --preset linux-package -DTEV_PACKAGE_REVISION="$revision" >/dev/null
dpkg_scratch --unpack "$work"/next-revision/*.deb
for package in "${packages[@]}"; do
  [ "$(installed_version "$package")" = "${package_version%-*}-$next_revision" ] ||
    fail "revision $next_revision of $package did not install over revision $revision"
done
echo "dpkg: the packages unpack together, and revision $next_revision over revision $revision"

libdir=$root/usr/lib/x86_64-linux-gnu
documentation=$root/usr/share/doc/libtevsdkidentitywrapper-dev
for base in TevSDKIdentityWrapper "${sdk_libraries[@]}"; do
  library=$libdir/lib$base.so
  [ "$base" = TevSDKIdentityWrapper ] && library=$libdir/$soname
  [ -f "$library" ] || fail "the packages put no $(basename "$library") in the wrapper's folder"
  check_keys "$library" "$base"
  check_version_note "$library"
done
check_guide_references "$documentation"
# Local application data of this run, for the identity SDK stand-in and the login cache reader.
mkdir -p "$work/local-app-data"
export XDG_DATA_HOME=$work/local-app-data
write_sso_settings "$libdir" "$work/sso-state"
[ "$("$root/usr/bin/tevsdk-host" --version)" = "tevsdk-host $version" ] || fail "tevsdk-host --version is not $version"
# The installed tool finds the installed library by itself.
host_output=$("$root/usr/bin/tevsdk-host" GetUserID 2>/dev/null) || true
grep -q '"_returnCode"' <<<"$host_output" || fail "the installed tevsdk-host got no answer: $host_output"

# A host built against the link name records the SONAME.
check_needed() {
  readelf -d "$1" | grep -q "(NEEDED) *Shared library: \[$soname\]" || fail "$1 does not record $soname"
}
example=$documentation/examples/host-c
cmake -S "$example" -B "$work/find-package" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_C_FLAGS="$warnings" \
  >"$work/find-package.log" || fail "configuring the example failed: $(cat "$work/find-package.log")"
grep -q "TevSDKIdentityWrapper $version from $libdir/cmake" "$work/find-package.log" ||
  fail "find_package did not find version $version in the scratch root: $(cat "$work/find-package.log")"
cmake --build "$work/find-package" >/dev/null
check_needed "$work/find-package/host-c"
check_example_runs "$work/find-package/host-c"
echo "find_package: the installed example builds, records $soname, runs, and its GetUserID answers the signed-in user"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion tevsdk-identity-wrapper)" = "$version" ] || fail "pkg-config does not give version $version"
mkdir -p "$work/pkg-config"
make -s -C "$work/pkg-config" -f "$example/Makefile" CFLAGS="$warnings"
check_needed "$work/pkg-config/host-c"
# A scratch root is not on the loader's path, as /usr/lib is once the packages are installed.
# Signed out again by starting from no state, so that this build's runs show the sign-in too.
rm -rf "$work/sso-state"
check_example_runs env LD_LIBRARY_PATH="$libdir" "$work/pkg-config/host-c"
echo "pkg-config: the installed example builds, records $soname, runs, and its GetUserID answers the signed-in user"
unset PKG_CONFIG_PATH

echo "== $zip"
mkdir -p "$work/windows"
(cd "$work/windows" && cmake -E tar xf "$source_dir/$zip")
folder=$work/windows/TevSDKIdentityWrapper-$package_version-win64
for file in TevSDKIdentityWrapper.h tevsdk-host.exe cmake/TevSDKIdentityWrapperConfig.cmake LICENSE; do
  [ -f "$folder/$file" ] || fail "the .zip lacks $file"
done
for base in TevSDKIdentityWrapper "${sdk_libraries[@]}"; do
  [ -f "$folder/$base.dll" ] || fail "the .zip lacks $base.dll"
  check_keys "$folder/$base.dll" "$base"
done
check_guide_references "$folder"
strings -e l "$folder/TevSDKIdentityWrapper.dll" | grep -q -x -F "$version" ||
  fail "the DLL's version resource does not say $version"
cmake -S "$folder/examples/host-c" -B "$work/windows-host" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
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
echo "Windows: the example the .zip holds builds and runs under Wine, and its GetUserID answers the signed-in user"
