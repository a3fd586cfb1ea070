#!/usr/bin/env bash
# Times a whole method-1 run (720 hourly files, warm page cache) against `cat`
# of the same files, both pinned to the same CPUs, alternating in one run:
# medians of RUNS each, for 1 CPU, 2 CPUs and all CPUs, plus peak memory.
# The same run over the archive gzip-compressed, against `cat` of the plain
# files. Then the micro-benchmarks. Usage: bash bench/run_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick rwgen micro_bench > /dev/null

archive=build/bench-archive
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  "$build/rwgen" --root "$archive/" --from 2016-05-02 --days 30 --seed 11
  touch "$archive/.complete"
fi
gz_archive=build/bench-archive-gz
if [ ! -f "$gz_archive/.complete" ]; then
  rm -rf "$gz_archive"
  cp -r "$archive" "$gz_archive"
  find "$gz_archive" -name 'raa01-rw_*' -print0 | xargs -0 -P "$(nproc)" -n 16 gzip
  touch "$gz_archive/.complete"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
answers="$out/answers"
printf '1\n2016\n6\n1\n%s\n%s\n' "$PWD/$archive/" "$out/" > "$answers"
printf '1\n2016\n6\n1\n%s\n%s\n' "$PWD/$gz_archive/" "$out/" > "$answers.gz"
mapfile -t files < <(find "$archive" -name 'raa01-rw_*' | sort)
bytes=$(cat "${files[@]}" | wc -c)
echo "archive: ${#files[@]} files, $bytes bytes"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

all="0-$(( $(nproc) - 1 ))"
printf '\n| archive | CPUs | cat of the plain files (ms) | tarnwick (ms) | ratio | target |\n|---|---|---|---|---|---|\n'
for set in "plain:0:1.15" "plain:0,1:0.85" "plain:$all:0.4" "gzip:0:-" "gzip:$all:-"; do
  kind=${set%%:*}; rest=${set#*:}; cpus=${rest%%:*}; target=${rest##*:}
  input="$answers"; [ "$kind" = gzip ] && input="$answers.gz"
  cat "${files[@]}" > /dev/null
  : > "$out/cat"; : > "$out/run"
  for ((i = 0; i < runs; i++)); do
    t0=$(now); taskset -c "$cpus" cat "${files[@]}" > /dev/null; t1=$(now)
    taskset -c "$cpus" "$build/tarnwick" < "$input" > /dev/null; t2=$(now)
    echo $(( (t1 - t0) / 1000 )) >> "$out/cat"
    echo $(( (t2 - t1) / 1000 )) >> "$out/run"
  done
  c=$(median < "$out/cat"); r=$(median < "$out/run")
  awk -v c="$c" -v r="$r" -v cpus="$cpus" -v t="$target" -v k="$kind" \
    'BEGIN {printf "| %s | %s | %.1f | %.1f | %.2f T | %s |\n", k, cpus, c / 1000, r / 1000, r / c, t == "-" ? "-" : "<= " t " T"}'
done
peak=$( { /usr/bin/time -f '%M' "$build/tarnwick" < "$answers" > /dev/null; } 2>&1 | tail -1)
awk -v k="$peak" 'BEGIN {printf "\npeak resident memory (all CPUs): %.1f MiB (target <= 32 MiB)\n\n", k / 1024}'

"$build/micro_bench" --benchmark_min_time=0.2
