#!/usr/bin/env bash
# Builds, from scratch, what a user downloads, into dist/:
#   tarnwick_<version>_amd64.deb               the Debian package: the program,
#       its manual page, its copyright file (the program's and the licence of
#       each library linked statically) and changelog; Depends from
#       dpkg-shlibdeps, each package at least at the version built against
#   tarnwick-<version>-windows-x86_64.zip       tarnwick.exe, README.txt for
#       Windows users and THIRD-PARTY-NOTICES.txt (the licence of every
#       library inside the .exe)
# <version> is the one of project() in CMakeLists.txt. The same commit gives
# the same bytes on every run: file times are the commit's, and no path of
# the build machine goes in. Installs from Debian's packages what is
# missing. Then checks both: the package's files, Depends, copyright and
# lintian (no error), the zip's files and notices, and that the packaged
# program and the zipped .exe (under Wine) compute an event byte for byte
# as the build does.
#   bash tools/release.sh        (JOBS=N to build with N jobs)
set -euo pipefail
exec < /dev/null
cd "$(dirname "$0")/.."
root=$PWD
umask 022
export LC_ALL=C.UTF-8 TZ=UTC
jobs=${JOBS:-$(nproc)}
say() { echo "release: $*"; }
fail() { echo "release: FAILED: $*"; exit 1; }

bash tools/install_deps.sh cmake g++ make pkg-config libdeflate-dev libbz2-dev zlib1g-dev \
  libhdf5-dev libpng-dev libgtest-dev libproj-dev dpkg-dev lintian zip unzip git groff-base \
  wine wine64

version=$(sed -n 's/^project(tarnwick VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2> /dev/null) ||
  fail "not a git checkout: the commit's date is the time of every file"
export SOURCE_DATE_EPOCH
say "tarnwick $version, commit $(git rev-parse --short HEAD) of $(date -u -d "@$SOURCE_DATE_EPOCH" +%F)"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  say "note: the tree differs from the commit; the files are not that commit's"

deb=dist/tarnwick_${version}_amd64.deb
zip=dist/tarnwick-${version}-windows-x86_64.zip
linux=build/package-linux windows=build/package-windows stage=build/package-root
rm -rf "$linux" "$windows" "$stage" build/package-zip build/package-check "$deb" "$zip"
mkdir -p dist
# The sources' folder as "." in whatever the compiler keeps of a path.
reproducible=("-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root/=")

say "the Linux program"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCHMARKS=OFF \
  "${reproducible[@]}" > /dev/null
cmake --build "$linux" -j "$jobs" --target tarnwick rwgen > "$linux.log" 2>&1 ||
  { tail -n 40 "$linux.log"; fail "the Linux build"; }

say "the Windows program"
WINDOWS_BUILD=$windows bash tools/build_windows.sh "${reproducible[@]}" > "$windows.log" 2>&1 ||
  { tail -n 40 "$windows.log"; fail "the Windows build"; }
grep '^build_windows_deps:' "$windows.log" || true

say "$deb"
DESTDIR=$root/$stage cmake --install "$linux" --prefix /usr --strip > /dev/null
DESTDIR=$root/$stage cmake --install "$linux" --prefix /usr --component package > /dev/null
gzip -9n "$stage/usr/share/man/man1/tarnwick.1" "$stage/usr/share/doc/tarnwick/changelog"
# Depends: the packages of the shared libraries, as dpkg-shlibdeps finds
# them, each at least at the version installed here, which it was built with.
mkdir -p build/package-check/debian "$stage/DEBIAN"
printf 'Source: tarnwick\n\nPackage: tarnwick\nArchitecture: amd64\n' > build/package-check/debian/control
shlibs=$(cd build/package-check && dpkg-shlibdeps -O "$root/$stage/usr/bin/tarnwick" 2> /dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || fail "dpkg-shlibdeps found no shared library"
depends=""
IFS=',' read -r -a found <<< "$shlibs"
for entry in "${found[@]}"; do
  package=$(awk '{print $1}' <<< "$entry")
  built=$(dpkg-query -W -f='${Version}' "$package")
  depends+="${depends:+, }$package (>= $built)"
done
size=$(find "$stage/usr" -type f -printf '%s\n' | awk '{kib += int(($1 + 1023) / 1024)} END {print kib}')
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$linux/changelog")
cat > "$stage/DEBIAN/control" <<EOF
Package: tarnwick
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: science
Priority: optional
Description: antecedent precipitation index from RADOLAN RW radar grids
 tarnwick computes, for one event date or every day of a season and every
 cell of a RADOLAN radar grid of the German weather service, the antecedent
 precipitation index (Vorregenindex) from the hourly RW files: binary,
 RADKLIM or HDF5, plain, compressed or in the service's archives. It leads
 through a German console dialogue or runs from a command line, and writes
 ESRI ASCII grids that QGIS and ArcGIS load and CF-NetCDF records of a
 whole series.
EOF
(cd "$stage" && find usr -type f | sort | xargs md5sum) > "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" > /dev/null

say "$zip"
folder=tarnwick-$version-windows-x86_64
mkdir -p "build/package-zip/$folder"
cp "$windows/tarnwick.exe" "$windows/README.txt" "$windows/THIRD-PARTY-NOTICES.txt" "build/package-zip/$folder/"
chmod 644 "build/package-zip/$folder"/*
find build/package-zip -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd build/package-zip && zip -q -X -D -9 "$root/$zip" "$folder/tarnwick.exe" "$folder/README.txt" \
  "$folder/THIRD-PARTY-NOTICES.txt")

# The checks.
check=build/package-check
failed=0
ok() { echo "  ok: $*"; }
bad() { echo "  FAILED: $*"; failed=1; }
say "checking $deb"
expected="./usr/bin/tarnwick ./usr/share/doc/tarnwick/changelog.gz ./usr/share/doc/tarnwick/copyright ./usr/share/man/man1/tarnwick.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
[ "$files" = "$expected " ] && ok "its files: $expected" || bad "its files: $files"
dpkg-deb -x "$deb" "$check/root"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] && ok "version $version" || bad "version $(dpkg-deb -f "$deb" Version)"
# Every shared library the program needs: its package in Depends, at least
# at the installed version.
package_depends=$(dpkg-deb -f "$deb" Depends)
while read -r needed; do
  path=$("$(command -v ldconfig || echo /sbin/ldconfig)" -p | awk -v lib="$needed" '$1 == lib && /x86-64/ && !found {print $NF; found = 1}')
  real=$(readlink -f "$path") owner=""
  # dpkg knows a file by the path its package gave, /lib or /usr/lib.
  for known in "$real" "$path" "$(dirname "$path")/$(basename "$real")" "${real#/usr}"; do
    [ -n "$owner" ] || owner=$(dpkg-query -S "$known" 2> /dev/null | awk -F: 'NR == 1 {print $1}' || true)
  done
  want="$owner (>= $(dpkg-query -W -f='${Version}' "$owner" 2> /dev/null || true))"
  if [ -n "$owner" ] && [[ ", $package_depends, " == *", $want, "* ]]; then
    ok "$needed: Depends $want"
  else
    bad "$needed (package ${owner:-unknown}) not in Depends: $package_depends"
  fi
done < <(readelf -d "$check/root/usr/bin/tarnwick" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
copyright=$check/root/usr/share/doc/tarnwick/copyright
grep -q -x "Copyright the tarnwick developers" "$copyright" && ok "copyright: the program's" ||
  bad "copyright: the program's line"
while IFS=$'\t' read -r name how; do
  [ "$how" = static ] || continue
  dev=$(awk -v n="$name" '$1 == n {print $3}' cmake/libraries.txt)
  if grep -q "^$name: Debian package $dev " "$copyright" &&
     grep -q -F "$(head -n 1 "/usr/share/doc/$dev/copyright")" "$copyright"; then
    ok "copyright: $name, linked statically, with its licence"
  else
    bad "copyright: $name is linked statically, but its licence is missing"
  fi
done < "$linux/libraries-built.txt"
zcat "$check/root/usr/share/man/man1/tarnwick.1.gz" | groff -k -man -ww -Tutf8 > /dev/null 2> "$check/groff.log"
[ -s "$check/groff.log" ] && bad "the manual page: $(cat "$check/groff.log")" || ok "the manual page: no warning"
lintian --fail-on error --tag-display-limit 0 "$deb" > "$check/lintian.log" 2>&1 &&
  ok "lintian: no error ($(grep -c '^[WI]:' "$check/lintian.log") warnings and notes)" ||
  { cat "$check/lintian.log"; bad "lintian"; }
sed 's/^/    /' "$check/lintian.log"

say "checking $zip"
unzip -q "$zip" -d "$check/zip"
listed=$(unzip -Z1 "$zip" | tr '\n' ' ')
[ "$listed" = "$folder/tarnwick.exe $folder/README.txt $folder/THIRD-PARTY-NOTICES.txt " ] &&
  ok "its files: $listed" || bad "its files: $listed"
while read -r line; do
  case "$line" in ok:*) ok "${line#ok: }" ;; *) bad "${line#FAILED: }" ;; esac
done < <(bash tools/check_notices.sh "$windows" "$check/zip/$folder/THIRD-PARTY-NOTICES.txt" \
           "$check/zip/$folder/README.txt" 2>&1)

say "an event from both, against the build"
export WINEDEBUG=-all WINEPREFIX=$root/build/wine-prefix
wineboot -i > /dev/null 2>&1 || true
"$linux/rwgen" --root "$check/rw/" --from 2016-05-01 --days 32 --seed 26 --missing 5 \
  --layout month --compress gz > /dev/null
mkdir -p "$check/out-build" "$check/out-deb" "$check/out-exe"
programs=("$linux/tarnwick" "$check/root/usr/bin/tarnwick")
outs=(out-build out-deb)
[ -x build/release/tarnwick ] && { programs+=(build/release/tarnwick); outs+=(out-release); mkdir -p "$check/out-release"; }
for i in "${!programs[@]}"; do
  "${programs[$i]}" --method 1 --date 2016-06-01 --until 2016-06-02 --rw "$check/rw" \
    --out "$check/${outs[$i]}" --quiet > /dev/null 2>&1 || bad "${programs[$i]}: exit status $?"
done
wine "$check/zip/$folder/tarnwick.exe" --method 1 --date 2016-06-01 --until 2016-06-02 \
  --rw "Z:$(realpath "$check/rw" | tr / '\\')" --out "Z:$(realpath "$check/out-exe" | tr / '\\')" \
  --quiet > /dev/null 2>&1 || bad "tarnwick.exe: exit status $?"
results=$(ls "$check/out-build" | tr '\n' ' ')
[ -n "$results" ] || bad "no result"
for out in "${outs[@]:1}" out-exe; do
  diff -r "$check/out-build" "$check/$out" > /dev/null && ok "$out: $results, byte for byte as the build's" ||
    bad "$out differs from the build's"
done

if [ "$failed" != 0 ]; then fail "see above"; fi
say "done:"
(cd dist && sha256sum "$(basename "$deb")" "$(basename "$zip")" | sed 's/^/  /')
