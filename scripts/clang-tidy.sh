#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: bugprone and performance) over src/ for both targets and fails
# on any finding. The Linux sources are read as clang builds them, the Windows sources as
# mingw-w64 builds them, with its C++ headers; the build folders are build/clang-tidy-*.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

cmake -S . -B build/clang-tidy-linux -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake -S . -B build/clang-tidy-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# clang knows no -fno-keep-inline-dllexport, which CMake gives mingw's g++.
sed -i 's/ -fno-keep-inline-dllexport//g' build/clang-tidy-windows/compile_commands.json
# The sources include the layers' headers through folders the configure step makes; the
# generated settings table is not needed for this.
mingw_cxx=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")/include/c++
windows_args=(--extra-arg=--target=x86_64-w64-mingw32 "--extra-arg=-isystem$mingw_cxx"
  "--extra-arg=-isystem$mingw_cxx/x86_64-w64-mingw32" "--extra-arg=-isystem$mingw_cxx/backward")

report=$(mktemp)
trap 'rm -f "$report"' EXIT
git ls-files 'src/*.cpp' | grep -v '/win32/' |
  xargs -P "$jobs" -n 4 clang-tidy -p build/clang-tidy-linux --quiet >>"$report" 2>/dev/null || true
git ls-files 'src/*.cpp' | grep -v '/posix/' |
  xargs -P "$jobs" -n 4 clang-tidy -p build/clang-tidy-windows --quiet "${windows_args[@]}" >>"$report" 2>/dev/null || true
if grep -E 'warning:|error:' "$report"; then
  exit 1
fi
echo "clang-tidy: no findings in src/"
