#!/usr/bin/env bash
# Times a whole method-1 run (720 hourly files, warm page cache) against `cat`
# of the same files, both pinned to the same CPUs, alternating in one run:
# medians of RUNS each, for 1 CPU, 2 CPUs and all CPUs, plus peak memory.
# The same run over the archive gzip-compressed, against `cat` of the plain
# files. Then a run whose 30 days lie in two month archives (.tar.gz of .gz
# files, as the weather service ships them: whole months) against
# unpacking the same two archives with `tar -xzf` into a tmpfs folder; its
# hours are the real day of the shared sample data where it is present, so
# that they compress as real files do; the same over two archives of the
# wettest hours (rwgen --rain dense, members of about 400 KB, the window's
# days: about 145 MB each), the other extreme. Then the floor under the compressed runs: a 30-day tree of .gz
# hours (the real day again, so that they compress as real ones) against
# inflate_floor, the bare parallel libdeflate loop over the same files (open,
# read, inflate, nothing else), on all CPUs and on one, and the CPU time
# (user + sys) of the run on all CPUs against that on one; the same hours as
# HDF5 files against them as .gz, on all CPUs. Then the
# micro-benchmarks. Usage: bash bench/run_bench.sh [RUNS]; the shared sample
# data is looked for in ../shared/data or in $TARNWICK_SAMPLE_DATA.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick rwgen micro_bench inflate_floor > /dev/null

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

# us COMMAND...: runs COMMAND, its output dropped; prints its wall time in
# microseconds.
us() { local t0; t0=$(now); "$@" > /dev/null; echo $(( ($(now) - t0) / 1000 )); }
# row LABEL CPUS TARGET BASELINE RUN: RUNS alternating times of the functions
# BASELINE and RUN (each prints microseconds), their medians as a table row.
row() {
  local i
  : > "$out/base"; : > "$out/run"
  for ((i = 0; i < runs; i++)); do "$4" >> "$out/base"; "$5" >> "$out/run"; done
  awk -v label="$1" -v cpus="$2" -v t="$3" -v c="$(median < "$out/base")" -v r="$(median < "$out/run")" \
    'BEGIN {printf "| %s | %s | %.1f | %.1f | %.2f x | %s |\n", label, cpus, c / 1000, r / 1000, r / c, t}'
}
# The program on $cpus with the answers $input.
run_input() { us taskset -c "$cpus" "$build/tarnwick" < "$input"; }
cat_files() { us taskset -c "$cpus" cat "${files[@]}"; }

all="0-$(( $(nproc) - 1 ))"
printf '\n| archive | CPUs | cat of the plain files (ms) | tarnwick (ms) | ratio | target |\n|---|---|---|---|---|---|\n'
for set in "plain:0:1.15" "plain:0,1:0.85" "plain:$all:0.4" "gzip:0:-" "gzip:$all:-"; do
  kind=${set%%:*}; rest=${set#*:}; cpus=${rest%%:*}; target=${rest##*:}
  input="$answers"; [ "$kind" = gzip ] && input="$answers.gz"
  [ "$target" = - ] || target="<= $target x"
  cat "${files[@]}" > /dev/null
  row "$kind" "$cpus" "$target" cat_files run_input
done
peak_mib() { { /usr/bin/time -f '%M' "$build/tarnwick" < "$1" > /dev/null; } 2>&1 | tail -1 | awk '{printf "%.1f", $1 / 1024}'; }
echo
echo "peak resident memory (all CPUs): plain $(peak_mib "$answers") MiB (target <= 32 MiB), gzip $(peak_mib "$answers.gz") MiB (target <= 64 MiB)"

# Two month archives: the window of 16 June 2016 runs from 17 May to 15 June.
real_asc=$(bash bench/real_day.sh)
if [ -n "$real_asc" ]; then
  echo "month archives: the hours of the real day 18 October 2022, repeated"
else
  echo "month archives: synthetic hours (the shared sample data is absent)"
fi
for layout in months tree gz hdf5 dense; do
  dir=build/bench-$layout-archive
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    options=(--root "$dir/" --from 2016-05-17 --days 30 --seed 11)
    [ -n "$real_asc" ] && [ "$layout" != dense ] && options+=(--real-day "$real_asc")
    # Whole months, as the weather service ships them.
    [ "$layout" = months ] && options+=(--from 2016-05-01 --days 61 --layout month --compress gz)
    [ "$layout" = dense ] && options+=(--from 2016-05-17 --days 30 --rain dense --layout month --compress gz)
    [ "$layout" = gz ] && options+=(--compress gz)
    [ "$layout" = hdf5 ] && options+=(--format hdf5)
    "$build/rwgen" "${options[@]}"
    touch "$dir/.complete"
  fi
done
months=(build/bench-months-archive/2016/RW201605.tar.gz build/bench-months-archive/2016/RW201606.tar.gz)
dense_months=(build/bench-dense-archive/2016/RW201605.tar.gz build/bench-dense-archive/2016/RW201606.tar.gz)
printf '1\n2016\n6\n16\n%s\n%s\n' "$PWD/build/bench-months-archive/" "$out/m-" > "$answers.month"
printf '1\n2016\n6\n16\n%s\n%s\n' "$PWD/build/bench-dense-archive/" "$out/d-" > "$answers.dense"
printf '1\n2016\n6\n16\n%s\n%s\n' "$PWD/build/bench-tree-archive/" "$out/t-" > "$answers.tree"
"$build/tarnwick" < "$answers.tree" > /dev/null
"$build/tarnwick" < "$answers.month" > /dev/null
if cmp -s "$out/m-VorRegIdx_160616_30.asc" "$out/t-VorRegIdx_160616_30.asc"; then
  echo "month archives: result byte-identical to the plain tree's"
else
  echo "month archives: result DIFFERS from the plain tree's"; exit 1
fi
unpacked=$(mktemp -d /dev/shm/tarnwick-bench.XXXXXX 2> /dev/null || mktemp -d)
trap 'rm -rf "$out" "$unpacked"' EXIT
printf '\n| archive | CPUs | tar -xzf into tmpfs (ms) | tarnwick (ms) | ratio | target |\n|---|---|---|---|---|---|\n'
untar() {
  rm -rf "${unpacked:?}"/*
  local t0 m
  t0=$(now)
  for m in "${archives[@]}"; do taskset -c "$cpus" tar -xzf "$m" -C "$unpacked"; done
  echo $(( ($(now) - t0) / 1000 ))
}
archives=("${months[@]}")
input="$answers.month"
for set in "$all:0.5" "0:1.5"; do
  cpus=${set%%:*}; target=${set##*:}
  row "2 x .tar.gz, real day" "$cpus" "<= $target x" untar run_input
done
archives=("${dense_months[@]}")
input="$answers.dense"
for cpus in "$all" 0; do row "2 x .tar.gz, wettest hours" "$cpus" "-" untar run_input; done
echo
echo "peak resident memory of the month-archive runs (all CPUs): real day $(peak_mib "$answers.month") MiB," \
  "wettest hours $(peak_mib "$answers.dense") MiB (target <= 64 MiB; bench/run_memory_bench.sh measures more)"

# The floor: the same 720 hours as .gz files in the tree.
printf '1\n2016\n6\n16\n%s\n%s\n' "$PWD/build/bench-gz-archive/" "$out/g-" > "$answers.gzreal"
"$build/tarnwick" < "$answers.gzreal" > /dev/null
cmp -s "$out/g-VorRegIdx_160616_30.asc" "$out/t-VorRegIdx_160616_30.asc" || { echo ".gz tree: result DIFFERS from the plain tree's"; exit 1; }
mapfile -t gz_files < <(find build/bench-gz-archive -name 'raa01-rw_*' | sort)
printf '\n| archive | CPUs | inflate_floor (ms) | tarnwick (ms) | ratio | target |\n|---|---|---|---|---|---|\n'
floor() { taskset -c "$cpus" "$build/inflate_floor" "${gz_files[@]}" | awk '{print $1 * 1000}'; }
input="$answers.gzreal"
for set in "$all:1.4" "0:1.25"; do
  cpus=${set%%:*}; target=${set##*:}
  row ".gz tree (real day)" "$cpus" "<= $target x" floor run_input
done
# The same hours as the weather service's HDF5 product, on its own grid of
# 1200 x 1100 cells (1.6 times the cells to inflate), taken onto the result grid.
printf '1\n2016\n6\n16\n%s\n%s\n' "$PWD/build/bench-hdf5-archive/" "$out/h-" > "$answers.hdf5"
gz_run() { us taskset -c "$cpus" "$build/tarnwick" < "$answers.gzreal"; }
hdf5_run() { us taskset -c "$cpus" "$build/tarnwick" < "$answers.hdf5"; }
cpus=$all
row "HDF5 hours against the same as .gz" "$all" "<= 1.5 x" gz_run hdf5_run
cpu_seconds() { { /usr/bin/time -f '%U %S' taskset -c "$1" "$build/tarnwick" < "$answers.gzreal" > /dev/null; } 2>&1 | tail -1 | awk '{print $1 + $2}'; }
: > "$out/cpu_all"; : > "$out/cpu_one"
for ((i = 0; i < runs; i++)); do cpu_seconds "$all" >> "$out/cpu_all"; cpu_seconds 0 >> "$out/cpu_one"; done
awk -v a="$(median < "$out/cpu_all")" -v o="$(median < "$out/cpu_one")" \
  'BEGIN {printf "\nCPU time (user + sys) of the .gz run: %.2f s on all CPUs, %.2f s on one: %.2f x (target <= 1.5 x)\n", a, o, a / o}'
echo "peak resident memory of the .gz run (all CPUs): $(peak_mib "$answers.gzreal") MiB"
echo

"$build/micro_bench" --benchmark_min_time=0.2
