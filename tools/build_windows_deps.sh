#!/usr/bin/env bash
# Cross-builds for 64-bit Windows (mingw-w64, posix threads) the static
# libraries of cmake/libraries.txt, which the Linux build links: zlib, bzip2,
# libdeflate, libpng, HDF5 with its high-level library and netCDF-C, each
# from Debian's source package of the same upstream version as the Linux
# build's -dev package, Debian's patches applied. Each lands in a cache
# folder of its own, with that package's debian/copyright as copyright (the
# licence that goes with the .exe), reused on later runs:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick/windows-deps/recipe-N/<source>-<version>/
# and windows-deps.cmake beside them tells a CMake build where they are.
# No path of the build machine goes into the libraries.
#   bash tools/build_windows_deps.sh        (JOBS=N to build with N jobs)
set -euo pipefail
exec < /dev/null
cd "$(dirname "$0")/.."

# A change to how a library is built here raises it: each recipe has a cache
# of its own (so that trees of different recipes never rebuild each other's
# folders), and each folder's stamp names it.
recipe=3
jobs=${JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick/windows-deps/recipe-$recipe
host=x86_64-w64-mingw32
cc=$host-gcc-posix
stamp_name=tarnwick-build.txt
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

bash tools/install_deps.sh gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 dpkg-dev cmake make wine wine64 xz-utils bzip2 patch gawk

say() { echo "build_windows_deps: $*"; }

# "SOURCE VERSION" of a -dev package: its installed version, else apt's
# candidate.
source_of() {
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2> /dev/null)" = installed ]; then
    dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1"
  else
    apt-cache show --no-all-versions "$1" 2> /dev/null | awk '
      /^Package:/ {src = $2} /^Version:/ {ver = $2}
      /^Source:/ {src = $2; if ($3 ~ /^\(/) {v = $3; gsub(/[()]/, "", v)}}
      END {if (src == "" || ver == "") exit 1; print src, (v != "" ? v : ver)}'
  fi
}
upstream_of() { local v=${1#*:}; [ "${v%-*}" = "$v" ] && echo "$v" || echo "${v%-*}"; }

# A folder counts once its stamp, written last, names this recipe.
complete() { [ -f "$1/$stamp_name" ] && [ "$(head -n 1 "$1/$stamp_name")" = "recipe $recipe" ]; }

# The cache folder of a source version, or of the revision used in its
# place when that one could not be fetched (noted in <folder>.fallback).
folder_for() {  # folder_for SOURCE VERSION
  local wanted="$cache/$1-${2#*:}"
  if ! complete "$wanted" && [ -f "$wanted.fallback" ] && complete "$cache/$(cat "$wanted.fallback")"; then
    echo "$cache/$(cat "$wanted.fallback")"
  else
    echo "$wanted"
  fi
}

# The source packages and their -dev packages, from the build's list, in its
# order (zlib first: libpng and HDF5 use it).
libs=()
declare -A dev
while read -r _ src dev_package; do
  libs+=("$src") && dev[$src]=$dev_package
done < <(awk '!/^#/ && NF' cmake/libraries.txt)
declare -A wanted folder
todo=()
for lib in "${libs[@]}"; do
  read -r src version < <(source_of "${dev[$lib]}") ||
    { say "neither an installed nor an installable ${dev[$lib]}"; exit 1; }
  [ "$src" = "$lib" ] || { say "${dev[$lib]} comes from $src, not $lib"; exit 1; }
  wanted[$lib]=$version
  folder[$lib]=$(folder_for "$lib" "$version")
  if complete "${folder[$lib]}"; then
    [ "${folder[$lib]}" = "$cache/$lib-${version#*:}" ] ||
      say "$lib $version: using $(basename "${folder[$lib]}") (that revision could not be fetched)"
  else
    todo+=("$lib")
  fi
done
# Folders built before their copyright was kept get it from their source
# package (the version their stamp names).
unnoted=()
for lib in "${libs[@]}"; do
  if complete "${folder[$lib]}" && [ ! -f "${folder[$lib]}/copyright" ]; then unnoted+=("$lib"); fi
done

work=""
cleanup() {
  if [ -n "$work" ]; then
    [ -d "$work/wine" ] && WINEPREFIX="$work/wine" wineserver -k 2> /dev/null || true
    rm -rf "$work"
  fi
}
trap cleanup EXIT

if [ $((${#todo[@]} + ${#unnoted[@]})) -gt 0 ]; then
  mkdir -p "$cache"
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-windows-deps.XXXXXX")
  chmod 755 "$work"  # apt fetches as its own user _apt

  # Source packages: a deb-src entry beside each binary one of Debian's
  # sources (debian.sources, else the older sources.list).
  if [ -z "$(apt-cache showsrc zlib 2> /dev/null)" ]; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      list=/etc/apt/sources.list.d/tarnwick-deb-src.sources
      entries=$(awk 'BEGIN {RS = ""; ORS = "\n\n"}
        /(^|\n)Types:[^\n]*[ \t]deb([ \t]|\n|$)/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' \
        /etc/apt/sources.list.d/debian.sources)
    else
      list=/etc/apt/sources.list.d/tarnwick-deb-src.list
      entries=$(sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list 2> /dev/null || true)
    fi
    [ -n "$entries" ] || { say "no Debian entry to add a deb-src entry for"; exit 1; }
    say "adding $list"
    echo "$entries" | $sudo tee "$list" > /dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi

  # HDF5's build runs two of its programs, under Wine in a prefix of its
  # own; making the prefix takes a while, so it starts now.
  export WINEDEBUG=-all WINEPREFIX="$work/wine" WINEDLLOVERRIDES="mscoree,mshtml="
  wine_boot=""
  if [[ " ${todo[*]} " == *" hdf5 "* ]]; then
    wineboot -i > "$work/wineboot.log" 2>&1 &
    wine_boot=$!
  fi

  cat > "$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR $(command -v wine))
# Programs that the builds run (H5detect, checks) need no DLL of the compiler.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
EOF
fi

# Fetches and unpacks the wanted version of a source package, else another
# revision of the same upstream version, else the newest one; prints the
# version fetched and leaves the tree in $work/src/<lib>.
fetch() {  # fetch LIB WANTED-VERSION
  local lib=$1 want=$2 up v tried=() versions=()
  up=$(upstream_of "$want")
  mkdir -p "$work/get-$lib"
  # Other revisions of the same upstream version, newest first.
  for v in $(apt-cache showsrc "$lib" | awk '/^Version:/ {print $2}' | sort -u); do
    [ "$v" != "$want" ] && [ "$(upstream_of "$v")" = "$up" ] && versions+=("$v")
  done
  local i j
  for ((i = 0; i < ${#versions[@]}; i++)); do
    for ((j = i + 1; j < ${#versions[@]}; j++)); do
      if dpkg --compare-versions "${versions[j]}" gt "${versions[i]}"; then
        v=${versions[i]}; versions[i]=${versions[j]}; versions[j]=$v
      fi
    done
  done
  for v in "$want" "${versions[@]}" ""; do
    rm -rf "$work/get-$lib" && mkdir "$work/get-$lib"
    if (cd "$work/get-$lib" && apt-get source -q --only-source "$lib${v:+=$v}") \
         > "$work/get-$lib.log" 2>&1; then
      v=$(awk '/^Version: / {print $2; exit}' "$work/get-$lib"/*.dsc)
      mv "$work/get-$lib"/*/ "$work/src/$lib"
      if [ "$v" != "$want" ]; then
        if [ "$(upstream_of "$v")" = "$up" ]; then
          say "$lib $want cannot be fetched (${tried[*]}); building $v, same upstream version" >&2
        else
          say "WARNING: no revision of $lib $up can be fetched (${tried[*]}); building $v" >&2
        fi
      fi
      echo "$v"
      return 0
    fi
    tried+=("${v:-newest}")
  done
  say "cannot fetch $lib:" >&2
  cat "$work/get-$lib.log" >&2
  return 1
}

# Moves a library installed into $work/stage<folder> to its cache folder,
# the stamp last.
finish() {  # finish LIB VERSION FOLDER
  local lib=$1 version=$2 dir=$3 part
  part="$dir.partial.$$"
  rm -rf "$part" && mv "$work/stage$dir" "$part"
  rm -rf "$dir" && mv "$part" "$dir"
  {
    echo "recipe $recipe"
    echo "$lib $version from Debian's source package, cross-built for $host by tools/build_windows_deps.sh"
    echo "compiler: $($cc --version | head -n 1)"
    echo "built: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  } > "$dir/$stamp_name.tmp"
  cp "$work/src/$lib/debian/copyright" "$dir/copyright"
  mv "$dir/$stamp_name.tmp" "$dir/$stamp_name"
}

# The sources' paths as /build/... in HDF5's error messages and wherever a
# library names its files, never the temporary folder's.
prefix_map="-ffile-prefix-map=$work=/build"
cflags="-O2 $prefix_map"

# Compiles C files of a source tree, $jobs at a time, into a static library.
archive() {  # archive LIB.a SRC-DIR FLAGS NAME...
  local out=$1 s=$2 flags=$3 o f objs=()
  shift 3
  o="$work/obj-$(basename "$out" .a)"
  mkdir -p "$o"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c "$cc $flags -c '$s/{}.c' -o '$o/{}.o'"
  for f in "$@"; do objs+=("$o/$f.o"); done
  $host-ar rcs "$out" "${objs[@]}"
}

build_zlib() {  # build_zlib SRC PREFIX DEST
  # Debian's tree lacks win32/Makefile.gcc and zlib's configure refuses
  # mingw: the library is its C files, as that makefile builds them.
  local s=$1 p=$2 d=$3
  mkdir -p "$d$p/include" "$d$p/lib/pkgconfig"
  archive "$d$p/lib/libz.a" "$s" "$cflags" adler32 compress crc32 deflate gzclose gzlib \
    gzread gzwrite infback inffast inflate inftrees trees uncompr zutil
  cp "$s/zlib.h" "$s/zconf.h" "$d$p/include/"
  sed -e "s|@prefix@|$p|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
      -e 's|@sharedlibdir@|${libdir}|' -e 's|@includedir@|${prefix}/include|' \
      -e "s|@VERSION@|$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$s/zlib.h")|" \
      "$s/zlib.pc.in" > "$d$p/lib/pkgconfig/zlib.pc"
}

build_bzip2() {  # build_bzip2 SRC PREFIX DEST VERSION
  # The library's C files, as bzip2's Makefile lists them for libbz2.a.
  local s=$1 p=$2 d=$3
  mkdir -p "$d$p/include" "$d$p/lib/pkgconfig"
  archive "$d$p/lib/libbz2.a" "$s" "$cflags -D_FILE_OFFSET_BITS=64" blocksort huffman \
    crctable randtable compress decompress bzlib
  cp "$s/bzlib.h" "$d$p/include/"
  cat > "$d$p/lib/pkgconfig/bzip2.pc" <<EOF
prefix=$p
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: bzip2
Description: Lossless, block-sorting data compression library
Version: $(upstream_of "$4")
Libs: -L\${libdir} -lbz2
Cflags: -I\${includedir}
EOF
}

build_libdeflate() {  # build_libdeflate SRC PREFIX DEST
  # Its Makefile names the static library libdeflatestatic.lib for mingw;
  # installed as libdeflate.a, the name that -ldeflate finds.
  local s=$1 p=$2 d=$3
  make -C "$s" -j "$jobs" -s CC="$cc" AR="$host-ar" CFLAGS="$cflags" libdeflatestatic.lib
  mkdir -p "$d$p/include" "$d$p/lib/pkgconfig"
  cp "$s/libdeflatestatic.lib" "$d$p/lib/libdeflate.a"
  cp "$s/libdeflate.h" "$d$p/include/"
  sed -e "s|@PREFIX@|$p|" -e "s|@LIBDIR@|$p/lib|" -e "s|@INCDIR@|$p/include|" \
      -e "s|@VERSION@|$(sed -n 's/#define LIBDEFLATE_VERSION_STRING.*"\(.*\)"/\1/p' "$s/libdeflate.h")|" \
      "$s/libdeflate.pc.in" > "$d$p/lib/pkgconfig/libdeflate.pc"
}

zlib_args() {
  echo "-DZLIB_INCLUDE_DIR=${folder[zlib]}/include -DZLIB_LIBRARY=${folder[zlib]}/lib/libz.a"
}

build_libpng1.6() {  # build_libpng1.6 SRC PREFIX DEST
  local s=$1 p=$2 d=$3
  # shellcheck disable=SC2046
  cmake -S "$s" -B "$work/build-libpng" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" $(zlib_args) \
    -DCMAKE_C_FLAGS="$prefix_map" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DSKIP_INSTALL_FILES=ON
  cmake --build "$work/build-libpng" -j "$jobs"
  DESTDIR="$d" cmake --install "$work/build-libpng"
  # The pkg-config file, which SKIP_INSTALL_FILES also leaves out (with
  # the man pages and a shell script).
  mkdir -p "$d$p/lib/pkgconfig"
  cp "$work/build-libpng/libpng16.pc" "$d$p/lib/pkgconfig/"
  cp "$work/build-libpng/libpng.pc" "$d$p/lib/pkgconfig/"
}

build_netcdf() {  # build_netcdf SRC PREFIX DEST
  # netCDF-C, static, on the HDF5 (and its high-level library) and zlib
  # above, with Debian's options less what needs the network (DAP, byte
  # ranges, NCZarr) or loads code at run time (plugins), without its
  # programs, tests, examples and documents.
  local s=$1 p=$2 d=$3 h=${folder[hdf5]}
  # hdf5.h is looked for in HDF5_INCLUDE_DIR below the mingw root, where
  # the toolchain file limits the search: its result given beforehand.
  # shellcheck disable=SC2046
  cmake -S "$s" -B "$work/build-netcdf" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DBUILD_SHARED_LIBS=OFF \
    -DHDF5_C_LIBRARY="$h/lib/libhdf5.a" -DHDF5_HL_LIBRARY="$h/lib/libhdf5_hl.a" \
    -DHDF5_INCLUDE_DIR="$h/include" -DHAVE_HDF5_H="$h/include" $(zlib_args) \
    -DCMAKE_C_FLAGS="$prefix_map" \
    -DENABLE_DAP=OFF -DENABLE_BYTERANGE=OFF -DENABLE_NCZARR=OFF -DENABLE_PLUGINS=OFF \
    -DBUILD_UTILITIES=OFF -DENABLE_TESTS=OFF -DENABLE_EXAMPLES=OFF -DENABLE_DOXYGEN=OFF \
    -DENABLE_FILTER_TESTING=OFF -DENABLE_HDF4=OFF -DENABLE_PARALLEL4=OFF
  cmake --build "$work/build-netcdf" -j "$jobs"
  DESTDIR="$d" cmake --install "$work/build-netcdf"
}

build_hdf5() {  # build_hdf5 SRC PREFIX DEST
  # The C library and its high-level library only, static, not
  # thread-safe (the program makes one HDF5 call at a time); deflate on
  # zlib, no szip; without the text of its build settings (the build's
  # folders and flags) in the library.
  local s=$1 p=$2 d=$3
  # mingw-w64 has unistd.h but no sys/wait.h, which H5private.h includes
  # beside it; the library calls nothing of it.
  mkdir -p "$work/include/sys"
  echo '/* Stand-in: HDF5 includes it with unistd.h and uses none of it. */' \
    > "$work/include/sys/wait.h"
  if [ -n "$wine_boot" ]; then wait "$wine_boot" || true; fi
  # Its checks' programs write their findings into the current directory.
  mkdir -p "$work/build-hdf5"
  # shellcheck disable=SC2046
  (cd "$work/build-hdf5" && cmake "$s" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$p" -DCMAKE_C_FLAGS="-I$work/include $prefix_map" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DONLY_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DHDF5_BUILD_TOOLS=OFF -DHDF5_BUILD_UTILS=OFF -DHDF5_BUILD_EXAMPLES=OFF \
    -DHDF5_BUILD_HL_LIB=ON -DHDF5_BUILD_FORTRAN=OFF -DHDF5_BUILD_CPP_LIB=OFF \
    -DHDF5_BUILD_JAVA=OFF -DHDF5_BUILD_DOC=OFF -DHDF5_ENABLE_THREADSAFE=OFF \
    -DHDF5_ENABLE_PARALLEL=OFF -DHDF5_ENABLE_SZIP_SUPPORT=OFF -DHDF5_ENABLE_Z_LIB_SUPPORT=ON \
    -DHDF5_ENABLE_ALL_WARNINGS=OFF $(zlib_args) -DHDF5_NO_PACKAGES=ON \
    -DHDF5_ENABLE_EMBEDDED_LIBINFO=OFF)
  cmake --build "$work/build-hdf5" -j "$jobs"
  DESTDIR="$d" cmake --install "$work/build-hdf5"
}

for lib in "${todo[@]}"; do
  start=$SECONDS
  mkdir -p "$work/src"
  version=$(fetch "$lib" "${wanted[$lib]}")
  folder[$lib]="$cache/$lib-${version#*:}"
  if [ "${folder[$lib]}" != "$cache/$lib-${wanted[$lib]#*:}" ]; then
    echo "$lib-${version#*:}" > "$cache/$lib-${wanted[$lib]#*:}.fallback"
  fi
  if complete "${folder[$lib]}"; then
    say "$lib $version: already built"
    continue
  fi
  say "building $lib $version"
  rm -rf "$work/stage"
  log="$cache/$lib-${version#*:}.log"
  status=0
  # __DATE__ and the like as the package's own date, as Debian builds it.
  (export SOURCE_DATE_EPOCH
   SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/src/$lib/debian/changelog" -S Timestamp)
   "build_$lib" "$work/src/$lib" "${folder[$lib]}" "$work/stage" "$version") \
    > "$work/build.log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    cp "$work/build.log" "$log"
    tail -n 40 "$log"
    say "building $lib failed; its log: $log"
    exit 1
  fi
  rm -f "$log"
  finish "$lib" "$version" "${folder[$lib]}"
  say "$lib $version built in $((SECONDS - start)) s"
done

for lib in "${unnoted[@]}"; do
  stamped=$(sed -n "2s/^$lib \([^ ]*\) .*/\1/p" "${folder[$lib]}/$stamp_name")
  mkdir -p "$work/src"
  rm -rf "$work/src/$lib"
  if [ -n "$stamped" ] && fetched=$(fetch "$lib" "$stamped") && [ "$fetched" = "$stamped" ]; then
    cp "$work/src/$lib/debian/copyright" "${folder[$lib]}/copyright"
    say "$lib $stamped: its copyright added"
  else
    say "WARNING: the copyright of $lib ${stamped:-?} cannot be fetched; ${folder[$lib]} has none"
  fi
done

# windows-deps.cmake: imported targets with the cache folders' paths (the
# names that CMake's find modules give them), and the variables that those
# modules and CMakeLists.txt's find_library() calls take, so that a build
# whose toolchain limits the search to the mingw root finds them too.
z=${folder[zlib]} b=${folder[bzip2]} l=${folder[libdeflate]} p=${folder[libpng1.6]} h=${folder[hdf5]}
n=${folder[netcdf]}
cat > "$cache/windows-deps.cmake.tmp" <<EOF
# Written by tools/build_windows_deps.sh: the static libraries it
# cross-built for $host. include() it after project(); the targets'
# dependencies give the link order; they need no define and no system
# library beyond mingw's defaults.
set(TARNWICK_WINDOWS_DEPS_PREFIXES "$z;$b;$l;$p;$h;$n")
set(ZLIB_INCLUDE_DIR "$z/include" CACHE PATH "")
set(ZLIB_LIBRARY "$z/lib/libz.a" CACHE FILEPATH "")
set(BZIP2_INCLUDE_DIR "$b/include" CACHE PATH "")
set(BZIP2_LIBRARY_RELEASE "$b/lib/libbz2.a" CACHE FILEPATH "")
set(PNG_PNG_INCLUDE_DIR "$p/include" CACHE PATH "")
set(PNG_LIBRARY_RELEASE "$p/lib/libpng16.a" CACHE FILEPATH "")
set(LIBDEFLATE "$l/lib/libdeflate.a" CACHE FILEPATH "")
set(LIBBZ2 "$b/lib/libbz2.a" CACHE FILEPATH "")
# HDF5's own CMake package; its targets hdf5-static and hdf5_hl-static hand
# _POSIX_C_SOURCE and _GNU_SOURCE to their users, the ones below do not.
set(HDF5_DIR "$h/share/cmake" CACHE PATH "")
function(tarnwick_windows_dep name location include_dir link)
  if(NOT TARGET \${name})
    add_library(\${name} STATIC IMPORTED GLOBAL)
    set_target_properties(\${name} PROPERTIES IMPORTED_LOCATION "\${location}"
      INTERFACE_INCLUDE_DIRECTORIES "\${include_dir}" INTERFACE_LINK_LIBRARIES "\${link}")
  endif()
endfunction()
tarnwick_windows_dep(ZLIB::ZLIB "$z/lib/libz.a" "$z/include" "")
tarnwick_windows_dep(BZip2::BZip2 "$b/lib/libbz2.a" "$b/include" "")
tarnwick_windows_dep(libdeflate::libdeflate_static "$l/lib/libdeflate.a" "$l/include" "")
tarnwick_windows_dep(PNG::PNG "$p/lib/libpng16.a" "$p/include" ZLIB::ZLIB)
tarnwick_windows_dep(hdf5::hdf5 "$h/lib/libhdf5.a" "$h/include" ZLIB::ZLIB)
# H5LTopen_file_image, H5DOread_chunk.
tarnwick_windows_dep(hdf5::hdf5_hl "$h/lib/libhdf5_hl.a" "$h/include" hdf5::hdf5)
# The name that netCDF-C's own CMake package gives it; on the HDF5 above
# (its dimension scales come from the high-level library).
tarnwick_windows_dep(netCDF::netcdf "$n/lib/libnetcdf.a" "$n/include" hdf5::hdf5_hl)
EOF
mv "$cache/windows-deps.cmake.tmp" "$cache/windows-deps.cmake"

echo
echo "Static Windows libraries ($host), each folder with include/ and lib/:"
declare -A files=([zlib]=libz.a [bzip2]=libbz2.a [libdeflate]=libdeflate.a
                  [libpng1.6]=libpng16.a [hdf5]="libhdf5_hl.a libhdf5.a" [netcdf]=libnetcdf.a)
for lib in "${libs[@]}"; do
  printf '  %-11s %s  (lib/%s)\n' "$lib" "${folder[$lib]}" "${files[$lib]// / lib\/}"
done
echo "A CMake build: include($cache/windows-deps.cmake)"
echo "  after project() and before its find_package() calls: targets ZLIB::ZLIB, BZip2::BZip2,"
echo "  libdeflate::libdeflate_static, PNG::PNG, hdf5::hdf5, hdf5::hdf5_hl, netCDF::netcdf; it"
echo "  presets the find modules' ZLIB_LIBRARY, BZIP2_*, PNG_*, HDF5_DIR and CMakeLists.txt's"
echo "  LIBDEFLATE, LIBBZ2."
echo "By hand: -lnetcdf -lhdf5_hl -lhdf5 -lpng16 -ldeflate -lbz2 -lz in that order; no define or system"
echo "  library beyond mingw's defaults. The prefixes, e.g. for CMAKE_PREFIX_PATH:"
echo "  $z;$b;$l;$p;$h;$n"
