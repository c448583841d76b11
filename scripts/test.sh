#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests under the address and
# undefined-behaviour sanitizers (gcc), then each fuzz target for a bounded time (clang).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
jobs=$(nproc)

# Benchmarks are timed in their own Release build (see the README), not under the sanitizers.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMITONE_SANITIZE=ON \
      -DLUMITONE_WERROR=ON -DLUMITONE_TESTS=ON -DLUMITONE_BENCH=OFF
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build
ctest --test-dir build/test --output-on-failure -j "$jobs" | tee build/ctest-unit.log

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMITONE_FUZZ=ON \
      -DLUMITONE_WERROR=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DLUMITONE_FUZZ_SECONDS="${LUMITONE_FUZZ_SECONDS:-30}"
cmake --build build/fuzz -j "$jobs" --target fuzzers
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" | tee build/ctest-fuzz.log

# One closing line for both runs (each ctest above already failed the script on a failure).
total=0
for log in build/ctest-unit.log build/ctest-fuzz.log; do
  n=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  total=$((total + ${n:-0}))
done
echo "tests: $total passed, 0 failed"
