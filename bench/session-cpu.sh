#!/usr/bin/env bash
# CPU of a live listening session of the real program at 1920 x 1080 on a virtual display, with
# music-like sound (the demo sound, looped) playing into a private sound server whose null
# sink's monitor is the default source. For each configuration the program is started in a
# folder of its own, set up on its panel with clicks as a user would, Start is clicked, and after
# a warm-up the CPU time of the program (all its threads, and split by thread) and of the X
# server is taken over the window, from the scheduler's account in nanoseconds. A frame is a
# buffer: 30 a second.
#   WARMUP (3 s), WINDOW (20 s), REPEATS (3: each configuration is started afresh that many
#   times; the pattern is random, so runs differ), WM (empty: the bare X server; "openbox": under
#   that window manager). The display (a free one) and the sound server are the tests' harness
#   (lumitone-testenv).
#   bash bench/session-cpu.sh [build folder of the program to compare with]: each repeat then
#   runs that build's program too, in turn with this one (the order swapped every repeat), and
#   each result line names its build.
set -euo pipefail
cd "$(dirname "$0")/.."
WARMUP=${WARMUP:-3}
WINDOW=${WINDOW:-20}
REPEATS=${REPEATS:-3}
OTHER=${1:-}
if [ -z "${LUMITONE_TESTENV:-}" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_BENCH=ON \
    -DLUMITONE_TESTS=ON >/dev/null
  cmake --build build/bench --target lumitone lumitone-demo-sound lumitone-testenv >/dev/null
  if [ -n "$OTHER" ]; then
    OTHER=$(cd "$OTHER" && pwd)
    [ -x "$OTHER/app/lumitone" ] || { echo "no $OTHER/app/lumitone" >&2; exit 2; }
  fi
  exec build/bench/tests/e2e/lumitone-testenv --display 1920x1080 -- bash "$0" $OTHER
fi
programs=("$PWD/build/bench/app/lumitone")
[ -n "$OTHER" ] && programs+=("$OTHER/app/lumitone")
# Inside the harness: its display and private sound server (a null sink whose monitor is the
# default source) are ours.
xvfb=$LUMITONE_TESTENV_DISPLAY_PID
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
if [ "${WM:-}" = openbox ]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
build/bench/tools/demo-sound/lumitone-demo-sound "$work/demo.wav" 40 >/dev/null
( while :; do paplay --device=lumitone_null "$work/demo.wav" 2>/dev/null || exit 0; done ) &
pids+=("$!")

# CPU nanoseconds of a process's threads from the scheduler's own account (/proc/*/schedstat),
# by part: "ui" (the main thread), "sound" (the sound server's loop), "drawing" (the engine's
# workers, which keep the program's name), "x" (Qt's reader of the display's events), "other";
# one "part ns" line each.
parts() {
  local pid=$1 t comm ns part
  for t in /proc/"$pid"/task/*; do
    read -r comm <"$t/comm" || continue
    read -r ns _ <"$t/schedstat" || continue
    case $comm in
      lumitone-pulse) part=sound ;;
      QXcbEventQueue) part=x ;;
      lumitone) part=drawing ;;
      *) part=other ;;
    esac
    [ "${t##*/}" = "$pid" ] && part=ui
    echo "$part $ns"
  done
}
total() { parts "$1" | awk '{ s += $2 } END { printf "%.0f\n", s }'; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

run() {   # program, name, then the panel clicks "x y" before Start
  local program=$1 name=$2; shift 2
  local dir="$work/$name"; rm -rf "$dir"; mkdir -p "$dir/home"
  (cd "$dir" && HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" exec "$program") \
    >"$dir/out.log" 2>&1 &
  local pid=$!
  local panel
  panel=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumitone$' | head -1)
  for xy in "$@"; do
    case $xy in
      type:*) xdotool key ctrl+a type "${xy#type:}"; xdotool key Tab ;;
      *) click "$panel" $xy ;;
    esac
  done
  click "$panel" 534 24
  local pattern
  pattern=$(timeout 10 xdotool search --sync --onlyvisible --name 'Esc' | head -1)
  sleep "$WARMUP"
  local x0 t0 x1 t1
  parts "$pid" >"$dir/parts0"; x0=$(total "$xvfb"); t0=$(date +%s.%N)
  sleep "$WINDOW"
  parts "$pid" >"$dir/parts1"; x1=$(total "$xvfb"); t1=$(date +%s.%N)
  import -window root "$dir/shot.png" 2>/dev/null && cp "$dir/shot.png" "out/session-cpu-$name.png" 2>/dev/null || true
  xdotool windowfocus --sync "$pattern" key Escape
  timeout 10 xdotool search --sync --onlyvisible --name '^Lumitone$' >/dev/null
  click "$panel" 70 24
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  # Threads that were there at both reads (the drawing workers live as long as the program).
  [ ${#programs[@]} -gt 1 ] && echo "# $program, load $(cut -d' ' -f1 /proc/loadavg)"
  awk -v n="$name" -v x=$((x1 - x0)) -v a="$t0" -v b="$t1" '
    FNR == NR { before[$1] += $2; next }
    { after[$1] += $2 }
    END {
      e = b - a; frames = 30 * e
      for (k in after) p += after[k] - before[k]
      pc = p / 1e9 / e * 100; xc = x / 1e9 / e * 100
      printf "%-14s lumitone %5.2f %% (%.3f cpu-ms/frame)  Xvfb %5.2f %%  together %5.2f %% of a core  (%.1f s)\n",
        n, pc, p / 1e6 / frames, xc, pc + xc, e
      printf "%-14s cpu-ms/frame by thread:", ""
      split("ui sound drawing x other", order, " ")
      for (i = 1; i <= 5; ++i) printf "  %s %.3f", order[i], (after[order[i]] - before[order[i]]) / 1e6 / frames
      printf "\n"
    }' "$dir/parts0" "$dir/parts1"
}

mkdir -p out
echo "# 1920x1080 Xvfb${WM:+ under $WM}, demo sound looped, warm-up ${WARMUP}s, window ${WINDOW}s; frames = buffers = 30/s"
for ((r = 1; r <= REPEATS; r++)); do
  order=("${programs[@]}")
  if ((r % 2 == 0 && ${#programs[@]} == 2)); then order=("${programs[1]}" "${programs[0]}"); fi
  for p in "${order[@]}"; do run "$p" builtin; done
  # Curves, closed, fixed width 20 (trail 100 is the built-in trail), XVIII.
  for p in "${order[@]}"; do
    run "$p" xviii-curves "52 192" "156 100" "32 374" "175 375" "type:20" "216 320"
  done
done
