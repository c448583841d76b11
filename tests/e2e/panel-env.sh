#!/usr/bin/env bash
# Sourced by the panel's end-to-end test and benchmark: starts a virtual X display and a
# private sound server (a null sink whose monitor is the default source) and stops both, by
# process id, on exit. DISPLAY_NUM chooses the display; without it the X server picks a free
# one. Leaves DISPLAY, PULSE_SERVER and PANEL_TMP (a scratch folder) set.
set -euo pipefail
PANEL_TMP=$(mktemp -d)
if [ -n "${DISPLAY_NUM:-}" ]; then
    Xvfb ":$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >"$PANEL_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$DISPLAY_NUM"
else
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$PANEL_TMP/display" \
        >"$PANEL_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$PANEL_TMP/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$PANEL_TMP/display")"
fi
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
