#!/usr/bin/env bash
# Peak resident memory (GNU time, medians of RUNS, default 5) of runs over
# month archives as the weather service ships them (.tar.gz of .gz hours,
# members in time order), on one CPU and on all:
#   - a method-1 event over two archives of the wettest hours (rwgen --rain
#     dense: members of about 400 KB, 336 and 384 of them, 136 and 155 MB,
#     the days of the event's window);
#   - the same event over two whole months of the real day of the shared
#     sample data (744 and 720 members of 40 to 200 KB, about 44 MB each);
#   - a method-1 series of the year (335 events) over twelve whole months of
#     the real day, on all CPUs, against its bound: the event's 64 MiB plus
#     4 bytes a cell for each day sum the series keeps (31 for method 1).
# Each run's time is printed beside its memory. With BASE (a commit), the
# program is also built from that commit (in build/bench-base) and each run
# alternates with it: the memory of both and the ratio of the times, in the
# same run. The archives are generated once, in build/.
# Usage: bash bench/run_memory_bench.sh [RUNS] [BASE]; the shared sample
# data is looked for in ../shared/data or in $TARNWICK_SAMPLE_DATA.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
base_commit=${2:-}
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick rwgen > /dev/null
command -v /usr/bin/time > /dev/null || { echo "GNU time (/usr/bin/time) is needed"; exit 1; }

base=""
if [ -n "$base_commit" ]; then
  src=build/bench-base/src
  rm -rf "$src" && mkdir -p "$src"
  git archive "$base_commit" | tar -x -C "$src"
  cmake -S "$src" -B build/bench-base/build -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCHMARKS=OFF > /dev/null
  cmake --build build/bench-base/build -j "$(nproc)" --target tarnwick > /dev/null
  base=build/bench-base/build/tarnwick
  echo "baseline: $(git log -1 --format='%h %s' "$base_commit" | cut -c1-72)"
fi

# generate DIR OPTIONS...: rwgen's archives in DIR, once.
generate() {
  local dir=$1; shift
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    "$build/rwgen" --root "$dir/" --layout month --compress gz "$@"
    touch "$dir/.complete"
  fi
}
generate build/bench-dense-months --from 2016-05-18 --days 30 --rain dense
real_asc=$(bash bench/real_day.sh)
if [ -n "$real_asc" ]; then
  generate build/bench-real-months --from 2016-05-01 --days 61 --real-day "$real_asc"
  generate build/bench-real-year --from 2016-01-01 --days 366 --real-day "$real_asc"
else
  echo "the shared sample data is absent: the real day's archives are left out"
fi
for dir in build/bench-dense-months build/bench-real-months; do
  [ -d "$dir" ] && echo "$dir: $(find "$dir" -name '*.tar.gz' -printf '%f %s bytes, ' | sed 's/, $//')"
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# measure BIN CPUS ROOT ARGS...: "seconds KiB" of one run of BIN.
measure() {
  local bin=$1 cpus=$2 root=$3; shift 3
  rm -rf "$out/results" && mkdir -p "$out/results"
  /usr/bin/time -o "$out/time" -f '%e %M' taskset -c "$cpus" "$bin" "$@" --rw "$root" \
    --out "$out/results" --quiet > /dev/null
  tail -1 "$out/time"
}
# row LABEL CPUS BOUND_MIB ROOT ARGS...: medians of the peak and the time,
# of the baseline too where there is one.
row() {
  local label=$1 cpus=$2 bound=$3 root=$4 i; shift 4
  : > "$out/new"; : > "$out/old"
  for ((i = 0; i < runs; i++)); do
    [ -n "$base" ] && measure "$base" "$cpus" "$root" "$@" >> "$out/old"
    measure "$build/tarnwick" "$cpus" "$root" "$@" >> "$out/new"
  done
  local t m
  t=$(awk '{print $1}' "$out/new" | median); m=$(awk '{print $2}' "$out/new" | median)
  if [ -n "$base" ]; then
    local bt bm
    bt=$(awk '{print $1}' "$out/old" | median); bm=$(awk '{print $2}' "$out/old" | median)
    awk -v l="$label" -v c="$cpus" -v b="$bound" -v m="$m" -v t="$t" -v bm="$bm" -v bt="$bt" \
      'BEGIN {printf "| %s | %s | %.1f | %.1f | %s | %.2f | %.2f | %.2f x |\n", l, c, bm / 1024, m / 1024, b, bt, t, t / bt}'
  else
    awk -v l="$label" -v c="$cpus" -v b="$bound" -v m="$m" -v t="$t" \
      'BEGIN {printf "| %s | %s | %.1f | %s | %.2f |\n", l, c, m / 1024, b, t}'
  fi
}

all="0-$(( $(nproc) - 1 ))"
event=(--method 1 --date 2016-06-17)
if [ -n "$base" ]; then
  printf '\n| archives | CPUs | baseline peak (MiB) | peak (MiB) | bound (MiB) | baseline (s) | tarnwick (s) | time ratio |\n|---|---|---|---|---|---|---|---|\n'
else
  printf '\n| archives | CPUs | peak (MiB) | bound (MiB) | tarnwick (s) |\n|---|---|---|---|---|\n'
fi
for cpus in 0 "$all"; do
  row "2 months of the wettest hours, method 1" "$cpus" 64 build/bench-dense-months "${event[@]}"
  [ -n "$real_asc" ] && row "2 whole months of the real day, method 1" "$cpus" 64 build/bench-real-months "${event[@]}"
done
# 64 MiB and 31 day sums of 900 x 900 cells of 4 bytes.
series_bound=$(awk 'BEGIN {printf "%.0f", 64 + 31 * 810000 * 4 / 1048576}')
if [ -n "$real_asc" ]; then
  runs=$(( runs < 3 ? runs : 3 ))
  row "12 whole months of the real day, a method-1 series of the year" "$all" "$series_bound" \
    build/bench-real-year --method 1 --date 2016-01-31 --until 2016-12-31
fi
