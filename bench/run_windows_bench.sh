#!/usr/bin/env bash
# The Windows build under Wine against the Linux build on the same machine
# and the same files, warm page cache, all CPUs, alternating, medians of RUNS
# (default 7): a method-1 run over two month archives (.tar.gz of .gz files,
# as the weather service ships them; the files of bench/run_bench.sh), a
# method-1 run over 720 plain hourly files, and `--version`, which is the
# process start-up alone. Each run of the .exe is a whole `wine
# tarnwick.exe` process, its start-up included; Wine's server is kept
# running, as Windows' own services are.
# Usage: bash bench/run_windows_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=build/release
exe=build/windows/tarnwick.exe
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick rwgen > /dev/null
bash tools/build_windows.sh > /dev/null

plain=build/bench-archive
if [ ! -f "$plain/.complete" ]; then
  rm -rf "$plain"
  "$build/rwgen" --root "$plain/" --from 2016-05-02 --days 30 --seed 11
  touch "$plain/.complete"
fi
# The month archives as bench/run_bench.sh makes them: the window of 16 June
# 2016 runs from 17 May to 15 June; the hours of the shared sample data's
# real day where it is present, so that they compress as real files do.
real_asc=$(bash bench/real_day.sh)
if [ -n "$real_asc" ]; then
  echo "month archives: the hours of the real day 18 October 2022, repeated"
else
  echo "month archives: synthetic hours (the shared sample data is absent)"
fi
# make_hours DIR RWGEN-OPTION...: the hours of DIR, made once, of the real day
# where it is present.
make_hours() {
  local dir=$1 options
  shift
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir"
  options=(--root "$dir/" --seed 11 --days 30 "$@")
  [ -n "$real_asc" ] && options+=(--real-day "$real_asc")
  "$build/rwgen" "${options[@]}"
  touch "$dir/.complete"
}
months=build/bench-month-archive
make_hours "$months" --from 2016-05-17 --layout month --compress gz
# A flat folder of .gz hours, as the weather service's open-data folders
# hold them: the same hours, all in one folder.
flat=build/bench-flat-gz
make_hours "$flat" --from 2016-05-02 --layout flat --compress gz

export WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix"
wineboot -i > /dev/null 2>&1 || true
wineserver -p || true
out=$(mktemp -d)
trap 'wineserver -k || true; rm -rf "$out"' EXIT
win() { echo "Z:$(realpath -m "$1" | tr / '\\')\\"; }
answers() {  # answers linux|windows ROOT DAY OUT-PREFIX: a method-1 dialogue
  if [ "$1" = linux ]; then
    printf '1\n2016\n6\n%s\n%s\n%s\n' "$3" "$PWD/$2/" "$out/$4"
  else
    printf '1\r\n2016\r\n6\r\n%s\r\n%s\r\n%s\r\n' "$3" "$(win "$2")" "$(win "$out")$4"
  fi
}
answers linux "$months" 16 l-m- > "$out/linux.month"
answers windows "$months" 16 w-m- > "$out/windows.month"
answers linux "$plain" 1 l-p- > "$out/linux.plain"
answers windows "$plain" 1 w-p- > "$out/windows.plain"
answers linux "$flat" 1 l-f- > "$out/linux.flat"
answers windows "$flat" 1 w-f- > "$out/windows.flat"
find "$plain" "$months" "$flat" -type f -exec cat {} + > /dev/null
wine "$exe" < "$out/windows.month" > /dev/null  # Wine's first start
"$build/tarnwick" < "$out/linux.month" > /dev/null
for result in m-VorRegIdx_160616_30.asc p-VorRegIdx_160601_30.asc; do
  [ "$result" = p-VorRegIdx_160601_30.asc ] && {
    wine "$exe" < "$out/windows.plain" > /dev/null; "$build/tarnwick" < "$out/linux.plain" > /dev/null; }
  cmp -s "$out/l-$result" "$out/w-$result" || { echo "results differ: $result"; exit 1; }
done
echo "results byte-identical to the Linux build's"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# time_pair "row" TARGET LINUX-INPUT WINDOWS-INPUT [ARG...]: one table row
time_pair() {
  local row=$1 target=$2 lin=$3 windows=$4 i t0 t1 t2 l w
  shift 4
  : > "$out/l"; : > "$out/w"
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$build/tarnwick" "$@" < "$lin" > /dev/null; t1=$(now)
    wine "$exe" "$@" < "$windows" > /dev/null; t2=$(now)
    echo $(( (t1 - t0) / 1000 )) >> "$out/l"
    echo $(( (t2 - t1) / 1000 )) >> "$out/w"
  done
  l=$(median < "$out/l"); w=$(median < "$out/w")
  awk -v row="$row" -v l="$l" -v w="$w" -v t="$target" \
    'BEGIN {printf "| %s | %.1f | %.1f | %.2f x | %s |\n", row, l / 1000, w / 1000, w / l, t}'
}
printf '\n| run (all CPUs) | Linux build (ms) | tarnwick.exe under Wine (ms) | ratio | target |\n|---|---|---|---|---|\n'
time_pair "method 1, two month archives (.tar.gz of .gz)" "<= 2 x" "$out/linux.month" "$out/windows.month"
time_pair "method 1, a flat folder of 720 .gz hours" "<= 2 x" "$out/linux.flat" "$out/windows.flat"
time_pair "method 1, 720 plain hourly files" "-" "$out/linux.plain" "$out/windows.plain"
time_pair "--version: the process start-up" "-" /dev/null /dev/null --version
