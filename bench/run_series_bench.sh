#!/usr/bin/env bash
# Series from the command line: a method-1 series of 60 event dates on all
# CPUs against 60 dialogue runs of the same dates one after another
# (medians of RUNS, default 3, alternating), over 89 days of .gz hours (the
# real day of the shared sample data where it is present, generated once
# as bench/run_extras_bench.sh makes them); with --year also a 365-day
# method-2 series over a generated year of plain hourly files (9,264
# files, 15 GB), its peak resident memory and its time against `cat` of the
# files it reads; with --disk DIR the 60-event series writing its results
# into DIR, a folder on a disk, where each result is flushed before it takes
# its name, against the same series writing into a tmpfs folder (/dev/shm),
# where a flush costs nothing, alternating, medians of RUNS; with
# BASELINE=<a tarnwick binary> also that binary (a build before the
# flushes) into DIR.
# Usage: bash bench/run_series_bench.sh [RUNS] [--year] [--disk DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
year=0 disk=
shift || true
while [ $# -gt 0 ]; do
  case "$1" in
    --year) year=1 ;;
    --disk) disk=$2; shift ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
  shift
done
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick rwgen > /dev/null

archive=$(bash bench/series_hours.sh "$build")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# The 60 dialogue runs: 31 March to 29 May 2016.
for ((d = 0; d < 60; d++)); do
  read -r y m t < <(date -u -d "2016-03-31 + $d day" '+%Y %m %d')
  printf '1\n%s\n%s\n%s\n%s\n%s\n' "$y" "$m" "$t" "$PWD/$archive/" "$out/d-" > "$out/answers-$d"
done
: > "$out/dialogues"; : > "$out/series"
for ((i = 0; i < runs; i++)); do
  t0=$(now)
  for ((d = 0; d < 60; d++)); do "$build/tarnwick" < "$out/answers-$d" > /dev/null; done
  t1=$(now)
  "$build/tarnwick" --method 1 --date 2016-03-31 --until 2016-05-29 --rw "$archive" --out "$out" --quiet > /dev/null
  t2=$(now)
  echo $(( (t1 - t0) / 1000 )) >> "$out/dialogues"
  echo $(( (t2 - t1) / 1000 )) >> "$out/series"
done
for ((d = 0; d < 60; d++)); do
  name=$(date -u -d "2016-03-31 + $d day" '+VorRegIdx_%y%m%d_30.asc')
  cmp -s "$out/d-$name" "$out/$name" || { echo "series result $name differs from the dialogue's"; exit 1; }
done
echo "60 series results byte-identical to the dialogue's"
c=$(median < "$out/dialogues"); r=$(median < "$out/series")
printf '\n| job | baseline (ms) | tarnwick (ms) | ratio | target |\n|---|---|---|---|---|\n'
awk -v c="$c" -v r="$r" 'BEGIN {printf "| method 1, 60 events, all CPUs | 60 dialogue runs: %.0f | %.0f | %.2f x | <= 0.2 x |\n", c / 1000, r / 1000, r / c}'
rm -f "$out"/*.asc "$out"/*.prj

if [ -n "$disk" ]; then
  series() {  # series BINARY FOLDER: the series' wall time in microseconds
    local t0 t1
    t0=$(now)
    "$1" --method 1 --date 2016-03-31 --until 2016-05-29 --rw "$archive" --out "$2" --quiet > /dev/null
    t1=$(now)
    echo $(( (t1 - t0) / 1000 ))
  }
  on_disk=$(mktemp -d "$disk/tarnwick-bench-XXXXXX") on_tmpfs=$(mktemp -d /dev/shm/tarnwick-bench-XXXXXX)
  trap 'rm -rf "$out" "$on_disk" "$on_tmpfs"' EXIT
  : > "$out/disk"; : > "$out/tmpfs"; : > "$out/baseline"
  for ((i = 0; i < runs; i++)); do
    # Each run replaces the results of the one before, as a daily job does.
    series "$build/tarnwick" "$on_tmpfs" >> "$out/tmpfs"
    series "$build/tarnwick" "$on_disk" >> "$out/disk"
    if [ -n "${BASELINE:-}" ]; then series "$BASELINE" "$on_disk" >> "$out/baseline"; fi
  done
  for name in $(cd "$on_tmpfs" && ls); do
    cmp -s "$on_tmpfs/$name" "$on_disk/$name" || { echo "$name differs between the folders"; exit 1; }
  done
  fstype=$(df -T "$on_disk" | awk 'NR == 2 {print $2}')
  t=$(median < "$out/tmpfs"); d=$(median < "$out/disk")
  printf '\n| series of 60 events into | tmpfs /dev/shm (ms) | %s (%s) (ms) | ratio |\n|---|---|---|---|\n' "$disk" "$fstype"
  awk -v t="$t" -v d="$d" 'BEGIN {printf "| this build, each result flushed | %.0f | %.0f | %.2f x |\n", t / 1000, d / 1000, d / t}'
  if [ -n "${BASELINE:-}" ]; then
    b=$(median < "$out/baseline")
    awk -v b="$b" -v d="$d" -v f="$disk" 'BEGIN {printf "\ninto %s: this build %.0f ms against the baseline %.0f ms, %.2f x\n", f, d / 1000, b / 1000, d / b}'
  fi
  rm -rf "$on_disk" "$on_tmpfs"
fi
[ "$year" = 1 ] || exit 0

archive=build/bench-year-archive
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  "$build/rwgen" --root "$archive/" --from 2015-12-11 --days 386 --seed 19
  touch "$archive/.complete"
fi
# A year of method 2: event dates 1 January to 30 December 2016.
mapfile -t files < <(find "$archive" -name 'raa01-rw_*' | sort)
t0=$(now); cat "${files[@]}" > /dev/null; t1=$(now)
peak=$( { /usr/bin/time -f '%M' "$build/tarnwick" --method 2 --date 2016-01-01 --until 2016-12-30 \
          --rw "$archive" --out "$out" --quiet > /dev/null; } 2>&1 | tail -1)
t2=$(now)
awk -v c="$(( (t1 - t0) / 1000 ))" -v r="$(( (t2 - t1) / 1000 ))" -v f="${#files[@]}" \
  'BEGIN {printf "| method 2, 365 events, all CPUs | cat of its %d files: %.0f | %.0f | %.2f x | - |\n", f, c / 1000, r / 1000, r / c}'
awk -v k="$peak" 'BEGIN {printf "\npeak resident memory of the 365-day series: %.1f MiB (target <= 256 MiB)\n", k / 1024}'
