#!/usr/bin/env bash
# Cross-builds the self-contained 64-bit Windows program with Debian's
# mingw-w64 and writes build/windows/tarnwick.exe; installs from Debian's
# packages what is missing. First the libraries it links (zlib, bzip2,
# libdeflate, libpng, HDF5, netCDF-C), cross-built by
# tools/build_windows_deps.sh from Debian's source packages into a cache
# outside the tree, then reused:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick/windows-deps/recipe-N/<source>-<version>/
# Checks that the program needs no DLL beyond Windows' own.
# With WINDOWS_TESTS=ON it also builds build/windows/tarnwick_tests.exe.
# WINDOWS_BUILD=DIR builds in DIR instead; arguments go to CMake.
#   bash tools/build_windows.sh [CMAKE-ARGUMENT...]
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
[ "${WINDOWS_TESTS:-OFF}" = ON ] && packages+=(googletest)
bash tools/install_deps.sh "${packages[@]}"

deps_log=$(mktemp)
trap 'rm -f "$deps_log"' EXIT
if ! bash tools/build_windows_deps.sh > "$deps_log" 2>&1; then
  cat "$deps_log"
  exit 1
fi
grep '^build_windows_deps:' "$deps_log" || true
# The file that the script wrote, which it names last.
deps=$(sed -n 's/^A CMake build: include(\(.*\))$/\1/p' "$deps_log")

build=${WINDOWS_BUILD:-build/windows}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCHMARKS=OFF -DTARNWICK_WINDOWS_DEPS="$deps" \
  -DTARNWICK_WINDOWS_TESTS="${WINDOWS_TESTS:-OFF}" "$@" > /dev/null
targets=(tarnwick)
[ "${WINDOWS_TESTS:-OFF}" = ON ] && targets+=(tarnwick_tests)
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
exe=$build/tarnwick.exe
# Windows' own DLLs only: a DLL that Wine supplies but Windows lacks would
# pass every test here and fail on the user's desktop.
for built in "$exe" ${WINDOWS_TESTS:+$build/tarnwick_tests.exe}; do
  [ -f "$built" ] || continue
  imports=$(x86_64-w64-mingw32-objdump -p "$built" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  for dll in $imports; do
    case "$dll" in
      kernel32.dll|user32.dll|shell32.dll|advapi32.dll|msvcrt.dll|ws2_32.dll|ole32.dll|api-ms-win-*) ;;
      *) echo "$built imports $dll, which Windows does not have"; exit 1 ;;
    esac
  done
  echo "$built: imports only $(echo $imports | tr '\n' ' ')"
done
