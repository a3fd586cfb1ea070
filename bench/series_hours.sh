#!/usr/bin/env bash
# Makes (once) the hours of the series benchmarks: 89 days of .gz hourly
# files from 1 March 2016, the real day of the shared sample data where it is
# present (so that they compress as real files do), else synthetic ones.
# Usage: bash bench/series_hours.sh BUILD-DIR   (prints the folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
archive=build/bench-series-gz
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  real=()
  real_asc=$(bash bench/real_day.sh)
  if [ -n "$real_asc" ]; then real=(--real-day "$real_asc"); fi
  "$build/rwgen" --root "$archive/" --from 2016-03-01 --days 89 --seed 5 --compress gz "${real[@]}" > /dev/null
  touch "$archive/.complete"
fi
echo "$archive"
