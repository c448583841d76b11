#!/usr/bin/env bash
# Sound-to-screen latency and CPU per frame of a live session through the program's windows, at
# 1920 x 1080 on a virtual display: builds bench/session-latency (Release) and runs it for each
# configuration (the built-in one, and XVIII with closed curves, fixed width 20, trail 100).
#   bash bench/session-latency.sh [build folder of the program to compare with]
#   MEASURE_SECONDS (default 30) is the measured time (not SECONDS: bash itself sets that to the
#   time since the shell started); WM (empty: the bare X server; "openbox": under that window
#   manager); ROUNDS (1); PRESETS (default "builtin xviii-curves": session-latency's --preset
#   names); SEED (none: the figure starts where the clock seeds it, so runs of one build spread;
#   with a number every run starts the figure from the same place). With a second build folder
#   (one made with -DLUMITONE_BENCH=ON), each round runs both builds in turn, the order swapped
#   every round, so that the two are compared on the same display in the same minutes; each
#   result says which build it is. The display (a free one) is the tests' harness's.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_MEASURED=${MEASURE_SECONDS:-30}
ROUNDS=${ROUNDS:-1}
PRESETS=${PRESETS:-builtin xviii-curves}
SEED=${SEED:-}
OTHER=${1:-}
if [ -z "${LUMITONE_TESTENV:-}" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_BENCH=ON \
    -DLUMITONE_TESTS=ON >/dev/null
  cmake --build build/bench --target session-latency lumitone-demo-sound lumitone \
    lumitone-testenv >/dev/null
  if [ -n "$OTHER" ]; then
    OTHER=$(cd "$OTHER" && pwd)
    [ -x "$OTHER/bench/session-latency" ] || { echo "no $OTHER/bench/session-latency" >&2; exit 2; }
  fi
  # The program's own private sound server is started by session-latency: a display only.
  exec build/bench/tests/e2e/lumitone-testenv --server none --display 1920x1080 -- \
    bash "$0" $OTHER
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
builds=("$PWD/build/bench")
[ -n "$OTHER" ] && builds+=("$OTHER")
for ((r = 0; r < ROUNDS; r++)); do
  order=("${builds[@]}")
  if ((r % 2 == 1 && ${#builds[@]} == 2)); then order=("${builds[1]}" "${builds[0]}"); fi
  for preset in $PRESETS; do
    for build in "${order[@]}"; do
      [ ${#builds[@]} -gt 1 ] && echo "# build $build, round $((r + 1)), load $(cut -d' ' -f1 /proc/loadavg)"
      "$build/bench/session-latency" \
        --seconds "$SECONDS_MEASURED" --wav "$work/demo.wav" --preset "$preset" \
        ${SEED:+--seed "$SEED"}
    done
  done
done
