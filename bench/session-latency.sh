#!/usr/bin/env bash
# Sound-to-screen latency and CPU per frame of a live session through the program's windows, at
# 1920 x 1080 on a virtual display: builds bench/session-latency (Release) and runs it for each
# configuration (the built-in one, and XVIII with closed curves, fixed width 20, trail 100).
#   DISPLAY_NUM (default 72) chooses the display; SECONDS (default 30) the measured time; WM
#   (empty: the bare X server; "openbox": under that window manager).
set -euo pipefail
cd "$(dirname "$0")/.."
DISPLAY_NUM=${DISPLAY_NUM:-72}
SECONDS_MEASURED=${SECONDS:-30}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_BENCH=ON >/dev/null
cmake --build build/bench --target session-latency lumitone-demo-sound lumitone >/dev/null
work=$(mktemp -d)
Xvfb ":$DISPLAY_NUM" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
wm=
trap 'kill $wm "$xvfb" 2>/dev/null; wait $wm "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  DISPLAY=":$DISPLAY_NUM" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if [ "${WM:-}" = openbox ]; then
  DISPLAY=":$DISPLAY_NUM" openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    DISPLAY=":$DISPLAY_NUM" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  echo "# under openbox"
fi
# Music-like sound: the demo sound, long enough for the warm-up and the measured time.
build/bench/tools/demo-sound/lumitone-demo-sound "$work/demo.wav" $((SECONDS_MEASURED + 10)) >/dev/null
for preset in builtin xviii-curves; do
  DISPLAY=":$DISPLAY_NUM" QT_QPA_PLATFORM=xcb build/bench/bench/session-latency \
    --seconds "$SECONDS_MEASURED" --wav "$work/demo.wav" --preset "$preset"
done
