#!/usr/bin/env bash
# Builds the program, writes a synthetic archive of 31 days of hourly files,
# runs a method-1 index for 1 June 2016 through the dialogue, then a short
# method-2 series from the command line over the same files as they come in
# a month archive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick rwgen

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo/result"
build/release/rwgen --root "$demo/archive/" --from 2016-05-01 --days 31 --seed 7 \
  --missing 2 --minute45 10
printf '1\n2016\n6\n1\n%s\n%s\n' "$PWD/$demo/archive/" "$PWD/$demo/result/" \
  | build/release/tarnwick | tee "$demo/session.txt" | sed -n '1,24p;$p'
echo "..."
result="$demo/result/VorRegIdx_160601_30.asc"
echo "result: $result ($(stat -c %s "$result") bytes), beside it: $(cd "$demo/result" && ls *.prj)"
head -c 93 "$result"
echo "largest value: $(tail -c +94 "$result" | tr ' ' '\n' | sort -n | tail -1)"

echo
echo "A series from the command line, the hours taken from a month archive:"
build/release/rwgen --root "$demo/month/" --from 2016-05-01 --days 31 --seed 7 \
  --missing 2 --minute45 10 --layout month --compress gz
status=0
build/release/tarnwick --method 2 --date 2016-05-29 --until 2016-06-01 \
  --rw "$demo/month" --out "$demo/result" > "$demo/series.txt" || status=$?
grep -E 'Ausgabe|RW201605.tar.gz/raa01-rw_10000-1605080050' "$demo/series.txt"
echo "exit status: $status"
ls "$demo/result"
