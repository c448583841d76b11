#!/usr/bin/env bash
# Builds the program (Release) and starts Lumitone in the user's configuration folder, as the
# menu entry does. On a machine without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it
# says so and runs the offline renderer on the bundled demo sound instead, writing one PNG frame
# per buffer to out/demo-frames/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_TESTS=OFF \
  -DLUMITONE_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target lumitone lumitone-render lumitone-demo-sound

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The configuration file LMT.cng is kept in the folder the program runs in.
  case "${XDG_CONFIG_HOME:-}" in
  /*) config_home=$XDG_CONFIG_HOME ;;
  *) config_home=$HOME/.config ;;
  esac
  program=$PWD/build/release/app/lumitone
  mkdir -p "$config_home/lumitone"
  cd "$config_home/lumitone"
  exec "$program"
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): rendering the demo sound to out/demo-frames/ instead."
mkdir -p out
rm -rf out/demo-frames
build/release/tools/demo-sound/lumitone-demo-sound out/demo.wav 8
build/release/tools/render/lumitone-render --frames out/demo-frames out/demo.wav \
  > out/demo-analysis.txt
echo "$(ls out/demo-frames | wc -l) frames in out/demo-frames/ (analysis: out/demo-analysis.txt)"
