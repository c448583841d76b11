#!/usr/bin/env bash
# The control panel's start-up time, idle CPU and memory, under a virtual X display with a
# private sound server running.
#   bash bench/panel-bench.sh [--starts-only] [build folder with the tests, default build/bench]
#        [build folder of the program to compare with]
# With a second build folder, each round starts that build's panel too, in turn with this one
# and the bare window, so the two are compared in the same run. --starts-only leaves out the
# CPU and memory figures.
# The display (a free one) and the sound server are the tests' harness (lumitone-testenv).
# Start-up: 10 starts, each from process start (fork) to the window being viewable and to the
# Start button's first pixels on the screen (read back from the X server), median of each; in
# turn with them, 10 starts of a bare Qt window of the panel's size (bench/bare_window.cpp), and
# the ratio of the two medians.
# CPU: the panel's own user + system time (from /proc) over 10 s idle, then over 10 s with
# the pointer moving across the buttons; resident memory of the idle panel; then idle CPU over
# 10 s with no sound server running (the panel then waits for one).
set -euo pipefail
cd "$(dirname "$0")/.."
STARTS_ONLY=
if [ "${1:-}" = --starts-only ]; then
    STARTS_ONLY=1
    shift
fi
BUILD=${1:-build/bench}
OTHER=${2:-}
if [ -z "${LUMITONE_TESTENV:-}" ]; then
    if [ "$BUILD" = build/bench ]; then
        cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_BENCH=ON \
            -DLUMITONE_TESTS=ON >/dev/null
        cmake --build build/bench --target lumitone bare-window lumitone-testenv >/dev/null
    fi
    ENV="$PWD/$BUILD/tests/e2e/lumitone-testenv"
    [ -x "$ENV" ] || { echo "no $ENV: a build with -DLUMITONE_TESTS=ON has it" >&2; exit 2; }
    exec "$ENV" --display 1280x800 -- bash "$0" ${STARTS_ONLY:+--starts-only} "$BUILD" $OTHER
fi
BIN="$PWD/$BUILD/app/lumitone"
OTHER_BIN=
if [ -n "$OTHER" ]; then
    OTHER_BIN="$(cd "$OTHER" && pwd)/app/lumitone"
    [ -x "$OTHER_BIN" ] || { echo "no $OTHER_BIN" >&2; exit 2; }
fi
BARE="$PWD/$BUILD/bench/bare-window"
PANEL_TMP=$(mktemp -d)
trap 'rm -rf "$PANEL_TMP"' EXIT
TOOL="$PANEL_TMP/panel_first_paint"
c++ -O2 -std=c++20 bench/panel_first_paint.cpp -o "$TOOL" -lX11
WORK="$PANEL_TMP/work"
mkdir -p "$WORK"
cd "$WORK"

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m}'; }

maps=() paints=() bare=() others=()
first_paint() { # program: prints "mapped painted"
    local out pid m p
    out=$("$TOOL" 534 24 590 430 "$1")
    pid=$(echo "$out" | head -1)
    read -r _ m _ p <<<"$(echo "$out" | tail -1)"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$m $p"
}
for i in $(seq "${PANEL_BENCH_STARTS:-10}"); do
    rm -f LMT.cng
    read -r m p <<<"$(first_paint "$BIN")"
    maps+=("$m") paints+=("$p")
    if [ -n "$OTHER_BIN" ]; then
        rm -f LMT.cng
        read -r _ p <<<"$(first_paint "$OTHER_BIN")"
        others+=("$p")
    fi
    if [ -x "$BARE" ]; then
        read -r _ p <<<"$(first_paint "$BARE")"
        bare+=("$p")
    fi
done
echo "start to mapped (ms):  $(printf '%s\n' "${maps[@]}" | median)   [${maps[*]}]"
echo "start to painted (ms): $(printf '%s\n' "${paints[@]}" | median)   [${paints[*]}]"
if [ ${#bare[@]} -gt 0 ]; then
    panel=$(printf '%s\n' "${paints[@]}" | median)
    plain=$(printf '%s\n' "${bare[@]}" | median)
    echo "bare Qt window, start to painted (ms): $plain   [${bare[*]}]"
    echo "panel over bare window: $(echo "scale=2; $panel / $plain" | bc)"
    if [ ${#others[@]} -gt 0 ]; then
        other=$(printf '%s\n' "${others[@]}" | median)
        echo "compared panel ($OTHER), start to painted (ms): $other   [${others[*]}]"
        echo "compared panel over bare window: $(echo "scale=2; $other / $plain" | bc)"
        echo "this panel over the compared one: $(echo "scale=2; $panel / $other" | bc)"
    fi
fi
[ -z "$STARTS_ONLY" ] || exit 0

cpu_seconds() { awk '{printf "%.2f", ($14 + $15) / '"$(getconf CLK_TCK)"'}' "/proc/$1/stat"; }
"$BIN" &
pid=$!
wid=$(xdotool search --sync --onlyvisible --name '^Lumitone$' | head -1)
sleep 2 # start-up done; nothing fades
a=$(cpu_seconds "$pid"); sleep 10; b=$(cpu_seconds "$pid")
echo "idle CPU over 10 s: $(echo "$b - $a" | bc) s ($(echo "scale=2; ($b - $a) * 10" | bc) %)"
echo "idle resident memory: $(awk '/VmRSS/ {print $2, $3}' "/proc/$pid/status")"
a=$(cpu_seconds "$pid")
end=$((SECONDS + 10))
while [ $SECONDS -lt $end ]; do
    for xy in "52 112" "92 152" "56 280" "136 320" "216 280" "534 24" "70 24" "532 68" "400 300"; do
        xdotool mousemove --window "$wid" $xy
        sleep 0.05
    done
done
b=$(cpu_seconds "$pid")
echo "CPU over 10 s with the pointer moving over the buttons: $(echo "$b - $a" | bc) s ($(echo "scale=2; ($b - $a) * 10" | bc) %)"
sleep 1
a=$(cpu_seconds "$pid"); sleep 5; b=$(cpu_seconds "$pid")
echo "CPU over 5 s after the pointer stopped: $(echo "$b - $a" | bc) s"
kill "$pid"; wait "$pid" 2>/dev/null || true

# With no sound server at all the panel keeps watching for one (its connection is tried again
# once a second from the sound library's own timer): its idle CPU over 10 s, after the
# no-mixer message is dismissed. Twice: with no server socket at all (as on a desktop before
# its server starts), and with the socket a killed server left behind, which refuses every try.
no_server_idle() {
    PULSE_SERVER="unix:$1" "$BIN" &
    pid=$!
    box=$(xdotool search --sync --onlyvisible --name '^Lumitone$' | head -1)
    xdotool windowfocus --sync "$box" key Return
    sleep 2
    a=$(cpu_seconds "$pid"); sleep 10; b=$(cpu_seconds "$pid")
    echo "idle CPU over 10 s with no sound server ($2): $(echo "$b - $a" | bc) s"
    echo "threads of the idle panel with no server ($2): $(ls /proc/$pid/task | wc -l)"
    kill "$pid"; wait "$pid" 2>/dev/null || true
}
no_server_idle "$PANEL_TMP/no-socket" "no socket"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$PANEL_TMP/stale"
no_server_idle "$PANEL_TMP/stale" "a socket left behind"
