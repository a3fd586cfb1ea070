#!/usr/bin/env bash
# Unpacks (once) the real day of the shared sample data, the weather
# service's 24 hours of 18 October 2022 as ESRI ASCII grids, into
# build/bench-real-day and prints that folder, for rwgen --real-day; prints
# nothing when the sample data is absent. The data is looked for in
# ../shared/data or in $TARNWICK_SAMPLE_DATA.
# Usage: real_asc=$(bash bench/real_day.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
day=${TARNWICK_SAMPLE_DATA:-../shared/data}/radolan/RW-20221018.tar.gz
[ -f "$day" ] || exit 0
dir=build/bench-real-day
if [ ! -f "$dir/.complete" ]; then
  rm -rf "$dir" && mkdir -p "$dir"
  tar -xzf "$day" -C "$dir"
  touch "$dir/.complete"
fi
echo "$dir"
