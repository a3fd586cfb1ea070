#!/usr/bin/env bash
# The Windows build under Wine against the Linux build on the same machine:
# a method-1 run over the benchmark archive (720 plain hourly files, warm page
# cache), through the dialogue, alternating, medians of RUNS (default 7).
# Wine's server is kept running, so that its start-up is not counted.
# Usage: bash bench/run_windows_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick rwgen > /dev/null
bash tools/build_windows.sh > /dev/null
archive=build/bench-archive
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  build/release/rwgen --root "$archive/" --from 2016-05-02 --days 30 --seed 11
  touch "$archive/.complete"
fi
export WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix"
wineboot -i > /dev/null 2>&1 || true
wineserver -p || true
trap 'wineserver -k || true; rm -rf "$out"' EXIT
out=$(mktemp -d)
win() { echo "Z:$(realpath -m "$1" | tr / '\\')\\"; }
printf '1\n2016\n6\n1\n%s\n%s\n' "$PWD/$archive/" "$out/" > "$out/linux"
printf '1\r\n2016\r\n6\r\n1\r\n%s\r\n%s\r\n' "$(win "$archive")" "$(win "$out")" > "$out/windows"
cat $(find "$archive" -name 'raa01-rw_*') > /dev/null
wine build/windows/tarnwick.exe < "$out/windows" > /dev/null  # Wine's first start
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
: > "$out/l"; : > "$out/w"
for ((i = 0; i < runs; i++)); do
  t0=$(now); build/release/tarnwick < "$out/linux" > /dev/null; t1=$(now)
  wine build/windows/tarnwick.exe < "$out/windows" > /dev/null; t2=$(now)
  echo $(( (t1 - t0) / 1000 )) >> "$out/l"
  echo $(( (t2 - t1) / 1000 )) >> "$out/w"
done
l=$(median < "$out/l"); w=$(median < "$out/w")
printf '| run | Linux build (ms) | tarnwick.exe under Wine (ms) | ratio | target |\n|---|---|---|---|---|\n'
awk -v l="$l" -v w="$w" 'BEGIN {printf "| method 1, 720 plain files, all CPUs | %.1f | %.1f | %.2f x | <= 2 x |\n", l / 1000, w / 1000, w / l}'
