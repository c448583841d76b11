#!/usr/bin/env bash
# Builds the program (Release) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_TESTS=OFF \
  -DLUMITONE_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target lumitone lumitone-render
exec build/release/app/lumitone
