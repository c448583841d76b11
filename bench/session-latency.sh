#!/usr/bin/env bash
# Sound-to-screen latency and CPU per frame of a live session through the program's windows, at
# 1920 x 1080 on a virtual display: builds bench/session-latency (Release) and runs it for each
# configuration (the built-in one, and XVIII with closed curves, fixed width 20, trail 100).
#   SECONDS (default 30) is the measured time; WM (empty: the bare X server; "openbox": under
#   that window manager). The display (a free one) is the tests' harness's.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_MEASURED=${SECONDS:-30}
if [ -z "${LUMITONE_TESTENV:-}" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_BENCH=ON \
    -DLUMITONE_TESTS=ON >/dev/null
  cmake --build build/bench --target session-latency lumitone-demo-sound lumitone \
    lumitone-testenv >/dev/null
  # The program's own private sound server is started by session-latency: a display only.
  exec build/bench/tests/e2e/lumitone-testenv --server none --display 1920x1080 -- bash "$0"
fi
work=$(mktemp -d)
wm=
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null; rm -rf "$work"' EXIT
if [ "${WM:-}" = openbox ]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  echo "# under openbox"
fi
# Music-like sound: the demo sound, long enough for the warm-up and the measured time.
build/bench/tools/demo-sound/lumitone-demo-sound "$work/demo.wav" $((SECONDS_MEASURED + 10)) >/dev/null
for preset in builtin xviii-curves; do
  build/bench/bench/session-latency \
    --seconds "$SECONDS_MEASURED" --wav "$work/demo.wav" --preset "$preset"
done
