#!/usr/bin/env bash
# Builds the program (Release) and runs it: until the windows exist, the offline renderer on
# the bundled demo sound, writing one PNG frame per buffer to out/demo-frames/ and the music
# video out/demo.mp4.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_TESTS=OFF \
  -DLUMITONE_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target lumitone-render lumitone-demo-sound
mkdir -p out
rm -rf out/demo-frames
build/release/tools/demo-sound/lumitone-demo-sound out/demo.wav 8
build/release/tools/render/lumitone-render --frames out/demo-frames --video out/demo.mp4 \
  out/demo.wav > out/demo-analysis.txt
echo "$(ls out/demo-frames | wc -l) frames in out/demo-frames/, the video out/demo.mp4" \
  "(analysis: out/demo-analysis.txt)"
