#!/usr/bin/env bash
# The NetCDF record against the ESRI ASCII grids: a year of method-1 events
# (2015-02-01 to 2015-12-31, 334 events) over 12 month archives (.tar.gz of
# .gz hours, the real day of the shared sample data where it is present, so
# that the grids compress as real ones do), on all CPUs, results in a tmpfs
# folder: the series with --netcdf --no-asc against the same series writing
# .asc grids (medians of RUNS, default 3, alternating), the bytes of both;
# the peak resident memory of 10 and 30 events on 1200 x 1100 with
# --netcdf --no-asc (and of the 30 writing .asc grids); the start of the
# program (--version, 20 runs).
# Usage: bash bench/run_netcdf_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j 6 --target tarnwick rwgen > /dev/null

archive=build/bench-netcdf-year
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  real=()
  real_asc=$(bash bench/real_day.sh)
  if [ -n "$real_asc" ]; then
    real=(--real-day "$real_asc")
  else
    echo "note: no shared sample data, synthetic hours (they compress otherwise)"
  fi
  # The windows of the events: 2 January to 30 December 2015.
  "$build/rwgen" --root "$archive/" --from 2015-01-02 --days 363 --seed 11 --layout month \
    --compress gz --archive tar.gz "${real[@]}" > /dev/null
  touch "$archive/.complete"
fi
tmp=/dev/shm
[ -d "$tmp" ] && [ -w "$tmp" ] || tmp=${TMPDIR:-/tmp}
out=$(mktemp -d "$tmp/tarnwick-netcdf-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
series=(--method 1 --date 2015-02-01 --until 2015-12-31 --rw "$archive" --quiet)

: > "$out/asc.t"; : > "$out/nc.t"
for ((i = 0; i < runs; i++)); do
  rm -rf "$out/asc" "$out/nc"; mkdir "$out/asc" "$out/nc"
  t0=$(now)
  "$build/tarnwick" "${series[@]}" --out "$out/asc" > /dev/null
  t1=$(now)
  "$build/tarnwick" "${series[@]}" --out "$out/nc" --netcdf --no-asc > /dev/null
  t2=$(now)
  echo $(( (t1 - t0) / 1000 )) >> "$out/asc.t"
  echo $(( (t2 - t1) / 1000 )) >> "$out/nc.t"
done
asc_bytes=$(cat "$out"/asc/*.asc | wc -c)
nc_bytes=$(cat "$out"/nc/*.nc | wc -c)
a=$(median < "$out/asc.t"); n=$(median < "$out/nc.t")
rm -rf "$out/asc" "$out/nc"

peak() {
  mkdir -p "$out/peak"
  { /usr/bin/time -f '%M' "$build/tarnwick" --method 1 --date 2015-03-01 --until "$@" --grid 1200x1100 \
      --rw "$archive" --out "$out/peak" --quiet > /dev/null; } 2>&1 | tail -1
  rm -rf "$out/peak"
}
p10=$(peak 2015-03-10 --netcdf --no-asc); p30=$(peak 2015-03-30 --netcdf --no-asc); pasc=$(peak 2015-03-30)

: > "$out/start.t"
for ((i = 0; i < 20; i++)); do
  t0=$(now); "$build/tarnwick" --version > /dev/null; t1=$(now)
  echo $(( (t1 - t0) / 1000 )) >> "$out/start.t"
done
s=$(median < "$out/start.t")

printf '\n| job | baseline | tarnwick --netcdf --no-asc | ratio | target |\n|---|---|---|---|---|\n'
awk -v a="$a" -v n="$n" 'BEGIN {printf "| method 1, 334 events, 12 month archives, all CPUs | .asc grids: %.0f ms | %.0f ms | %.2f x | <= 1.0 x |\n", a / 1000, n / 1000, n / a}'
awk -v a="$asc_bytes" -v n="$nc_bytes" 'BEGIN {printf "| the files written | .asc grids: %.1f MB | .nc: %.1f MB | %.3f x | <= 0.2 x |\n", a / 1e6, n / 1e6, n / a}'
awk -v p="$p10" -v q="$p30" 'BEGIN {printf "| peak resident memory, 1200 x 1100 | 10 events: %.1f MiB | 30 events: %.1f MiB | %.2f x | <= 256 MiB, not growing |\n", p / 1024, q / 1024, q / p}'
awk -v p="$pasc" 'BEGIN {printf "\nthe same 30 events writing .asc grids instead: %.1f MiB peak\n", p / 1024}'
awk -v s="$s" 'BEGIN {printf "\nstart of the program (--version, median of 20): %.1f ms\n", s / 1000}'
