#!/usr/bin/env bash
# Builds the program and runs all tests: once as a release build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then one run under
# valgrind memcheck and each libFuzzer target for FUZZ_SECONDS (default 60);
# then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest -j "$jobs" --output-on-failure)

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON \
  -DTARNWICK_BENCHMARKS=OFF > /dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j "$jobs" --output-on-failure)

bash tools/memcheck.sh build/release

fuzz_seconds=${FUZZ_SECONDS:-60}
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON > /dev/null
cmake --build build/fuzz -j "$jobs"
for target in number_reads hourly_reader dialogue tar_walk; do
  corpus=build/fuzz-corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for ${fuzz_seconds}s"
  if ! build/fuzz/fuzz_$target -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" tests/fuzz/corpus/$target > "build/fuzz-$target.log" 2>&1; then
    tail -n 60 "build/fuzz-$target.log"
    echo "fuzz target $target found a fault"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "build/fuzz-$target.log" || true
done
echo "fuzzing: no findings"

bash tools/windows_tests.sh
