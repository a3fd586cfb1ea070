#!/usr/bin/env bash
# Tests of the Windows build under Wine: the unit tests cross-built for
# Windows, then whole runs of tarnwick.exe over generated hourly files typed
# as Windows paths, compared with the Linux build's runs over the same files:
# every form the program reads (plain, .gz and .bz2 hours, gzip and bzip2
# archives, HDF5 hours and their day archives, RADKLIM) on every result
# grid, the result files byte for byte, the console line for line, the exit
# status; of the NetCDF records the header (ncdump of Debian's netcdf-bin)
# and every variable's values (Python's netCDF4). Needs the
# Linux build in build/release (tools/run_tests.sh makes it). Ends with the line "N passed, N failed"; a check that cannot run here
# says so in a line "skipped: <what>: <reason>".
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh wine wine64 bzip2 netcdf-bin python3-netcdf4
WINDOWS_TESTS=ON bash tools/build_windows.sh
linux=build/release
exe=build/windows/tarnwick.exe
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix"
wineboot -i > /dev/null 2>&1 || true

passed=0 failed=0
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
skip() {  # skip "what" "reason"
  echo "skipped: $1: $2"
}

echo "unit tests under Wine:"
if wine build/windows/tarnwick_tests.exe > build/windows/unit-tests.log 2>&1; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAILED: the unit tests"; grep -E "FAILED|Failure" -A4 build/windows/unit-tests.log | head -60
fi
grep -E '^\[  (PASSED|SKIPPED|FAILED) +\] [0-9]+ test' build/windows/unit-tests.log || true
# Each unit test skipped under Wine with GoogleTest's reason.
tr -d '\r' < build/windows/unit-tests.log | awk '/: Skipped$/ {getline reason; next}
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {print "skipped: " $4 " (unit test under Wine): " reason; reason = ""}'

work=build/windows-runs
rm -rf "$work" && mkdir -p "$work/linux" "$work/windows"
win() { echo "Z:$(realpath -m "$1" | tr / '\\')\\"; }  # a directory as a Windows path
runs=0
# The console text of a run of either build in one form: UTF-8 (a
# redirected console of Wine's is in the ANSI code page 1252), LF, "/"
# between the parts of a path, the Linux build's folders.
lines_of() {  # lines_of linux|windows FILE RW-DIR RUN-DIR
  if [ "$1" = windows ]; then iconv -f CP1252 -t UTF-8 "$2"; else cat "$2"; fi |
    sed 's/\r$//' | tr '\\' / |
    sed -e "s|Z:$(realpath -m "$3")/|$PWD/$3/|g" -e "s|Z:$(realpath -m "$4")/windows/|$PWD/$4/linux/|g"
}
has_result() { compgen -G "$1/*.asc" > /dev/null || compgen -G "$1/*.nc" > /dev/null; }
# A NetCDF record's header as ncdump shows it, the storage of each variable
# (chunks, filters) included, without the two attributes that differ by
# right: when and with which command line the run was started (history) and
# the library versions (_NCProperties).
netcdf_header() { ncdump -h -s "$1" | grep -v -E '^[[:space:]]*:(history|_NCProperties) = '; }
# The stored values of every variable of two records equal, of the same
# type and shape.
same_values() {  # same_values LINUX.nc WINDOWS.nc
  /usr/bin/python3 - "$1" "$2" <<'PY'  # Debian's, which has its python3-netcdf4
import sys
import netCDF4
import numpy
a, b = (netCDF4.Dataset(path) for path in sys.argv[1:3])
a.set_auto_maskandscale(False)
b.set_auto_maskandscale(False)
differ = [] if sorted(a.variables) == sorted(b.variables) else ["the variables"]
for name, var in a.variables.items():
    if name in b.variables:
        x, y = var[:], b.variables[name][:]
        if x.dtype != y.dtype or x.shape != y.shape or not numpy.array_equal(x, y):
            differ.append(name)
if differ:
    print("differ:", ", ".join(differ))
sys.exit(1 if differ else 0)
PY
}
same_netcdf() {  # same_netcdf "what" RUN-DIR: the records of both builds' runs
  local what=$1 run=$2 f name
  check "$what: the same NetCDF files" cmp -s <(cd "$run/linux" && ls -- *.nc 2> /dev/null) \
    <(cd "$run/windows" && ls -- *.nc 2> /dev/null)
  for f in "$run/linux/"*.nc; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    check "$what: $name: the same header" cmp -s <(netcdf_header "$f") \
      <(netcdf_header "$run/windows/$name")
    check "$what: $name: the same values" same_values "$f" "$run/windows/$name"
  done
}
same() {  # same "what" RW-DIR OPTION...  (an option @NAME: the file NAME in RW-DIR)
  local what=$1 rw=$2 run="$work/run-$runs" l=0 w=0 stream arg
  shift 2
  runs=$((runs + 1))
  mkdir -p "$run/linux" "$run/windows"
  local linux_args=() windows_args=()
  for arg in "$@"; do
    case "$arg" in
      @*) linux_args+=("$PWD/$rw/${arg#@}"); windows_args+=("$(win "$rw")${arg#@}") ;;
      *) linux_args+=("$arg"); windows_args+=("$arg") ;;
    esac
  done
  LC_ALL=C.UTF-8 "$linux/tarnwick" "${linux_args[@]}" --rw "$PWD/$rw/" --out "$PWD/$run/linux/" \
    > "$run/linux.out" 2> "$run/linux.err" || l=$?
  wine "$exe" "${windows_args[@]}" --rw "$(win "$rw")" --out "$(win "$run/windows")" \
    > "$run/windows.out" 2> "$run/windows.err" || w=$?
  check "$what: exit status $l on both (Windows: $w)" test "$l" = "$w"
  [ "$l" != 0 ] || check "$what: a result" has_result "$run/linux"
  check "$what: the same result files, byte for byte" diff -r -x '*.nc' "$run/linux" "$run/windows"
  case " $* " in *" --netcdf "*) same_netcdf "$what" "$run" ;; esac
  for stream in out err; do
    check "$what: the same lines on std$stream" cmp -s \
      <(lines_of linux "$run/linux.$stream" "$rw" "$run") <(lines_of windows "$run/windows.$stream" "$rw" "$run")
  done
}
# Hours from 1 May to 5 June 2016 in month archives (.tar.gz of .gz), some
# missing; a tree with a truncated file; a flat folder of .bz2 files.
"$linux/rwgen" --root "$work/rw/" --from 2016-05-01 --days 36 --seed 8 --missing 5 \
  --minute45 10 --layout month --compress gz
"$linux/rwgen" --root "$work/cut/" --from 2016-06-02 --days 1 --seed 8 --truncate 100
"$linux/rwgen" --root "$work/bz2/" --from 2016-06-02 --days 1 --seed 8 --layout flat --compress bz2

dialogue() {  # dialogue OUT-DIR-VAR method-answers... ; prints the session
  printf '%s\r\n' "$@"
}
# The banner's date and the window's dates follow the locale's conventions,
# which Wine's locales and glibc's do not share.
dates='1s/[0-9].*/<date>/; s/^(Von|bis) Datum: .*/\1 Datum: <date>/'
for method in "1" "2" "3 5 0.85"; do
  read -r m days k <<< "$method"
  extra=(); [ "$m" = 3 ] && extra=("$days" "$k")
  dialogue "$m" 2016 6 3 "${extra[@]}" "$PWD/$work/rw/" "$PWD/$work/linux/" | LC_ALL=C.UTF-8 "$linux/tarnwick" > "$work/linux-$m.txt"
  dialogue "$m" 2016 6 3 "${extra[@]}" "$(win "$work/rw")" "$(win "$work/windows")" | wine "$exe" > "$work/windows-$m.txt"
  n=${days:-$([ "$m" = 1 ] && echo 30 || echo 21)}
  name=VorRegIdx_160603_$n
  check "method $m: result identical to the Linux build's" cmp -s "$work/linux/$name.asc" "$work/windows/$name.asc"
  check "method $m: projection identical" cmp -s "$work/linux/$name.prj" "$work/windows/$name.prj"
  check "method $m: hour lines from the archive with \\" grep -q "\\\\2016\\\\RW201605.tar.gz\\\\raa01-rw_10000-1605" "$work/windows-$m.txt"
  check "method $m: the result line" grep -q "^Ausgabe Vorregenindex: Z:.*\\\\$name.asc"$'\r'"\$" "$work/windows-$m.txt"
  check "method $m: the same console lines, the dates in the user's form aside" cmp -s \
    <(lines_of linux "$work/linux-$m.txt" "$work/rw" "$work" | sed -E "$dates") \
    <(lines_of windows "$work/windows-$m.txt" "$work/rw" "$work" | sed -E "$dates")
done
check "missing hours: Fehler lines with the tree's minute-45 path" \
  grep -q "^Fehler in: Z:.*\\\\2016\\\\05\\\\raa01-rw_10000-1605[0-9]*45-dwd---bin"$'\r'"\$" "$work/windows-1.txt"
check "every line ends in CR LF" bash -c "! grep -q \$'[^\\r]\$' '$work/windows-1.txt'"
# The console is redirected: text in the ANSI code page, an umlaut a byte.
check "redirected console in the ANSI code page" grep -q $'bin\xe4r Dateien' "$work/windows-1.txt"
check "no UTF-8 on a redirected console" bash -c "! grep -q $'\\xc3\\xa4' '$work/windows-1.txt'"

dialogue 1 2016 6 3 "$(win "$work/rw")" "$(win "$work/nowhere")" | wine "$exe" > "$work/no-dir.txt"
check "a missing result directory: code 3 with the path" \
  grep -q "^EInOutError: Ung"$'\xfc'"ltiger Dateiname - Z:.*\\\\nowhere\\\\VorRegIdx_160603_30.asc"$'\r'"\$" "$work/no-dir.txt"
dialogue 3 2016 6 3 1 1 "$(win "$work/cut")" "$(win "$work/windows")" | wine "$exe" > "$work/cut.txt"
check "a truncated hourly file: code 100 after its line" \
  grep -q $'^EInOutError: Versuch hinter dem Dateiende zu lesen\r$' "$work/cut.txt"
printf '1\r\n2016\r\n6\r\n2a\r\n' | wine "$exe" > "$work/bad-number.txt"
check "a bad number" grep -q $'Tag    (TT): EInOutError: Ung\xfcltige numerische Eingabe\r$' "$work/bad-number.txt"
# The banner's date in the user's locale, as Wine reports a German one.
printf '2a\r\n' | LC_ALL=de_DE.UTF-8 wine "$exe" > "$work/german.txt"
check "the banner's date under a German locale" \
  grep -qE $'^VELMORA -Korvaine-  [0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2}\r$' "$work/german.txt"

# Hourly files are opened read-only: a file that cannot be written at all.
if chattr +i "$work/cut/2016/06/"* 2> /dev/null; then
  dialogue 3 2016 6 3 1 1 "$(win "$work/cut")" "$(win "$work/windows")" | wine "$exe" > "$work/immutable.txt" || true
  chattr -i "$work/cut/2016/06/"*
  check "an hourly file that cannot be written is read" grep -q 'Versuch hinter dem Dateiende' "$work/immutable.txt"
else
  skip "an hourly file that cannot be written is read" "chattr +i needs root and a file system that has it"
fi

# Every form and grid through the command line of both builds: the same
# exit status, the same result files byte for byte, the same console lines
# once the Windows text is in UTF-8 and its paths in Linux's form.
"$linux/rwgen" --root "$work/gz/" --from 2016-06-01 --days 2 --seed 4 --layout flat --compress gz \
  --minute45 20 --missing 10
"$linux/rwgen" --root "$work/bz2-archive/" --from 2016-06-01 --days 2 --seed 5 --layout month \
  --archive tar --compress gz
bzip2 -9 < "$work/bz2-archive/2016/RW201606.tar" > "$work/bz2-archive/packed"
mv "$work/bz2-archive/packed" "$work/bz2-archive/2016/RW201606.tar"  # the content decides, not the name
"$linux/rwgen" --root "$work/hdf5/" --from 2025-12-01 --days 2 --seed 6 --format hdf5 --minute45 20
"$linux/rwgen" --root "$work/hdf5-day/" --from 2025-12-01 --days 2 --seed 7 --format hdf5 \
  --layout day --shuffle 1 --missing 10
"$linux/rwgen" --root "$work/radklim/" --from 2017-12-30 --days 2 --seed 9 --format radklim \
  --layout month --compress gz
"$linux/rwgen" --root "$work/damaged/" --from 2016-06-01 --days 2 --seed 3 --layout month
truncate -s 300000 "$work/damaged/2016/RW201606.tar.gz"
one_day=(--method 3 --days 1 --k 1 --date)
for grid in 900x900 1100x900 1200x1100; do
  same "gzip hours (libdeflate) on $grid" "$work/gz" "${one_day[@]}" 2016-06-02 --until 2016-06-03 --grid "$grid"
  same "bzip2 hours on $grid" "$work/bz2" "${one_day[@]}" 2016-06-03 --grid "$grid"
  same "a bzip2 archive on $grid" "$work/bz2-archive" --method 3 --days 2 --k 0.9 --date 2016-06-03 --grid "$grid"
  same "HDF5 hours on $grid" "$work/hdf5" --method 3 --days 2 --k 0.85 --date 2025-12-03 --grid "$grid"
  same "HDF5 day archives on $grid" "$work/hdf5-day" "${one_day[@]}" 2025-12-02 --until 2025-12-03 --grid "$grid"
  same "RADKLIM month archives on $grid" "$work/radklim" --method 3 --days 2 --k 1 --date 2018-01-01 --grid "$grid"
done
same "month archives of gzip hours, method 1" "$work/rw" --method 1 --date 2016-06-05
# The files beside the results: the table, the hours, the masked results and
# the pictures, on the national grid and on the HDF5 grid.
catchments() {  # catchments FILE NCOLS NROWS XLLCORNER YLLCORNER CELLSIZE: blocks of IDs, CR LF
  awk -v c="$2" -v r="$3" -v x="$4" -v y="$5" -v s="$6" 'BEGIN {
    printf "ncols %d\r\nnrows %d\r\nxllcorner %s\r\nyllcorner %s\r\ncellsize %s\r\nNODATA_value -9999\r\n", c, r, x, y, s
    for (i = 0; i < r; i++) {
      line = ""
      for (j = 0; j < c; j++) line = line (i < 20 ? -9999 : int(i / 150) * 10 - int(j / 150)) " "
      printf "%s\r\n", line
    }
  }' > "$1"
}
catchments "$work/rw/catchments.asc" 900 900 -523.4622 -4658.645 1
catchments "$work/hdf5/catchments.asc" 1100 1200 -500 -1199500 1000
cp "$work/hdf5/catchments.asc" "$work/rw/hdf5-catchments.asc"
written_beside() {  # written_beside "what": the last run wrote the table, hours and pictures
  local dir="$work/run-$((runs - 1))/linux" kind
  for kind in '*.csv' '*_hours.asc' '*_hours.prj' '*.png'; do
    check "$1: $kind written" compgen -G "$dir/$kind" > /dev/null
  done
}
same "all four options, a series on 900x900" "$work/rw" --method 1 --date 2016-06-03 --until 2016-06-05 \
  --catchments @catchments.asc --valid-hours --min-hours 600 --png
written_beside "all four options on 900x900"
same "all four options on 1200x1100" "$work/hdf5" --method 3 --days 2 --k 0.85 --date 2025-12-03 \
  --grid 1200x1100 --catchments @catchments.asc --valid-hours --min-hours 30 --png
written_beside "all four options on 1200x1100"
same "a catchment grid of another grid" "$work/rw" --method 1 --date 2016-06-03 \
  --catchments @hdf5-catchments.asc
same "a least number of hours beyond the window" "$work/rw" --method 1 --date 2016-06-03 --min-hours 721
# The NetCDF record of a series: beside the grids, with the valid hours and
# masked cells, on the national grid; alone, on the RADKLIM and the HDF5
# grid.
same "a NetCDF record beside the grids on 900x900" "$work/rw" --method 1 --date 2016-06-03 \
  --until 2016-06-05 --netcdf --valid-hours --min-hours 600
same "a NetCDF record alone on 1100x900" "$work/radklim" --method 3 --days 2 --k 1 --date 2017-12-31 \
  --until 2018-01-01 --grid 1100x900 --netcdf --no-asc
same "a NetCDF record alone on 1200x1100" "$work/hdf5" --method 3 --days 2 --k 0.85 --date 2025-12-02 \
  --until 2025-12-03 --grid 1200x1100 --netcdf --no-asc --valid-hours
# A series that an hour cut short on its last day stops: the record holds
# the two events before it.
"$linux/rwgen" --root "$work/midway/" --from 2016-06-01 --days 3 --seed 11 > /dev/null
truncate -s 1000 "$work/midway/2016/06/raa01-rw_10000-1606031250-dwd---bin"
same "a NetCDF record of a series stopped midway" "$work/midway" "${one_day[@]}" 2016-06-02 \
  --until 2016-06-04 --netcdf
# netCDF-C opens a file by a name in the ANSI code page: a result folder
# with an umlaut, which code page 1252 has, and one with a Greek letter,
# which it lacks (the folder's short name stands in).
mkdir -p "$work/names-linux"
LC_ALL=C.UTF-8 "$linux/tarnwick" "${one_day[@]}" 2016-06-02 --until 2016-06-03 --rw "$work/gz" \
  --out "$work/names-linux" --netcdf --no-asc --quiet > /dev/null 2>&1 || true
record=VorRegIdx_160602-160603_1.nc
for folder in "Ergebnisse-ä" "Ergebnisse-Ω"; do
  mkdir -p "$work/$folder"
  status=0
  LC_ALL=C.UTF-8 wine "$exe" "${one_day[@]}" 2016-06-02 --until 2016-06-03 --rw "$(win "$work/gz")" \
    --out "$(win "$work/$folder")" --netcdf --no-asc --quiet > "$work/$folder.txt" 2>&1 || status=$?
  check "a NetCDF record in a folder $folder: exit status 0 ($status)" test "$status" = 0
  check "a NetCDF record in a folder $folder: the Linux record's values" \
    same_values "$work/names-linux/$record" "$work/$folder/$record"
  check "a NetCDF record in a folder $folder: nothing else left" \
    test "$(ls -A "$work/$folder")" = "$record"
done
same "a truncated hourly file" "$work/cut" "${one_day[@]}" 2016-06-03
same "a damaged archive" "$work/damaged" "${one_day[@]}" 2016-06-02
same "a window without any hourly file" "$work/hdf5" "${one_day[@]}" 2030-01-01
same "a grid that does not exist" "$work/hdf5" "${one_day[@]}" 2025-12-02 --grid 100x100

# The command line: a series, CR LF, exit statuses.
status=0
wine "$exe" --method 2 --date 2016-06-02 --until 2016-06-03 --rw "$(win "$work/rw")" \
  --out "$(win "$work/windows")" --quiet > "$work/series.txt" 2> "$work/series.err" || status=$?
check "a series exits with 0" test "$status" = 0
check "the series' result equals the dialogue's" \
  cmp -s "$work/windows/VorRegIdx_160603_21.asc" "$work/linux/VorRegIdx_160603_21.asc"
check "command line output ends lines in CR LF" grep -q $'^Ausgabe Vorregenindex: .*VorRegIdx_160602_21.asc\r$' "$work/series.txt"
status=0
wine "$exe" --method 4 > /dev/null 2> "$work/usage.txt" || status=$?
check "a wrong option exits with 2" test "$status" = 2

# The licences that go with the .exe cover what it links (the build's list),
# and its --version names the same libraries.
while read -r line; do
  case "$line" in
    ok:*) passed=$((passed + 1)) ;;
    *) failed=$((failed + 1)); echo "FAILED: licences: ${line#FAILED: }" ;;
  esac
done < <(bash tools/check_notices.sh build/windows 2>&1)
wine "$exe" --version < /dev/null 2> /dev/null | tr -d '\r' > "$work/version.txt"
libraries=$(awk '!/^#/ && NF {printf "%s%s [0-9.]+", (n++ ? ", " : ""), $1}' cmake/libraries.txt)
check "tarnwick.exe --version: the program's version, then every library of the list" \
  grep -q -x -E "$libraries" <(sed -n 2p "$work/version.txt")
version=$(sed -n 's/^project(tarnwick VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
check "tarnwick.exe --version: the first line, tarnwick $version" \
  test "$(head -n 1 "$work/version.txt")" = "tarnwick $version"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
