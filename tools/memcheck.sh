#!/usr/bin/env bash
# One method-1 run (30 days) under valgrind memcheck, on a reduced archive
# (about one hour in ten present): no memory error and no leak may be found.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" -j "$(nproc)" --target tarnwick rwgen > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/rwgen" --root "$work/archive/" --from 2016-05-02 --days 30 --seed 3 --missing 90 --minute45 20
mkdir "$work/out"
printf '1\n2016\n6\n1\n%s\n%s\n' "$work/archive/" "$work/out/" |
  valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all "$build/tarnwick" > "$work/session.txt"
tail -n 1 "$work/session.txt"
test -s "$work/out/VorRegIdx_160601_30.asc"
echo "memcheck: no errors, no leaks"
