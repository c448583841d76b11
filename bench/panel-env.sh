#!/usr/bin/env bash
# Sourced by the panel's scripts: starts a virtual X display and a private sound server (a
# null sink whose monitor is the default source) and stops both, by process id, on exit.
# DISPLAY_NUM chooses the display (default 64). Leaves DISPLAY and PULSE_SERVER exported.
set -euo pipefail
DISPLAY_NUM=${DISPLAY_NUM:-64}
PANEL_TMP=$(mktemp -d)
export DISPLAY=":$DISPLAY_NUM"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$PANEL_TMP/xvfb.log" 2>&1 &
XVFB_PID=$!
mkdir -p "$PANEL_TMP/run" "$PANEL_TMP/home"
cat >"$PANEL_TMP/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$PANEL_TMP/run/native
load-module module-null-sink sink_name=lumitone_null rate=44100 sink_properties=device.description=Lumitone_Null
set-default-sink lumitone_null
set-default-source lumitone_null.monitor
PA
export XDG_RUNTIME_DIR="$PANEL_TMP/run" PULSE_RUNTIME_PATH="$PANEL_TMP/run"
export PULSE_STATE_PATH="$PANEL_TMP/home" PULSE_SERVER="unix:$PANEL_TMP/run/native"
HOME="$PANEL_TMP/home" pulseaudio -n --daemonize=no --system=no --disallow-exit \
    --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes -F "$PANEL_TMP/server.pa" \
    >"$PANEL_TMP/pulse.log" 2>&1 &
PULSE_PID=$!
panel_env_stop() {
    kill "$PULSE_PID" "$XVFB_PID" 2>/dev/null || true
    wait "$PULSE_PID" "$XVFB_PID" 2>/dev/null || true
    rm -rf "$PANEL_TMP"
}
trap panel_env_stop EXIT
for _ in $(seq 100); do
    if xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
done
pactl info >/dev/null
