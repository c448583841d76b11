#!/usr/bin/env bash
# The real program under a virtual X display with a private sound server, driven as a user
# drives it: choosing a source makes it the one Lumitone records from (remembered in its settings
# file) and leaves the server's default source alone, the name dialog shows its own
# caption and Esc cancels it, F1 opens help, Exit with the right mouse button closes the
# program, which writes its configuration file.
#   panel-e2e.sh PATH/TO/lumitone
set -euo pipefail
BIN=$1
source "$(dirname "$0")/panel-env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
pactl load-module module-null-sink sink_name=lumitone_other \
    sink_properties=device.description=Second_output >/dev/null
mkdir -p "$PANEL_TMP/work" "$PANEL_TMP/config"
export XDG_CONFIG_HOME="$PANEL_TMP/config"
cd "$PANEL_TMP/work"
"$BIN" >"$PANEL_TMP/app.log" 2>&1 &
APP=$!
W=$(timeout 20 xdotool search --sync --onlyvisible --name '^Lumitone$' | head -1)
[ -n "$W" ] || fail "no main window"
xdotool windowfocus --sync "$W"

# The second radio button of the sound-source box (stacked 21 pixels below the first).
[ "$(pactl get-default-source)" = lumitone_null.monitor ] || fail "unexpected default source"
SETTINGS="$XDG_CONFIG_HOME/lumitone/sound.conf"
xdotool mousemove --window "$W" 340 209 click 1
for _ in $(seq 50); do
    grep -q 'chosen=lumitone_other.monitor' "$SETTINGS" 2>/dev/null && break
    sleep 0.1
done
grep -q 'chosen=lumitone_other.monitor' "$SETTINGS" 2>/dev/null || fail "the click chose no source"
[ "$(pactl get-default-source)" = lumitone_null.monitor ] || fail "the click changed the default source"

# The add button opens the name dialog under its own caption, as the window manager shows it
# (nothing appended to it); Esc closes it.
xdotool mousemove --window "$W" 145 33 click 1
D=$(timeout 10 xdotool search --sync --onlyvisible --name '^Имя конфигурации' | head -1) || true
[ -n "$D" ] || fail "no name dialog"
[ "$(xdotool getwindowname "$D")" = "Имя конфигурации" ] ||
    fail "the name dialog is captioned '$(xdotool getwindowname "$D")'"
xdotool windowfocus --sync "$D" key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Имя конфигурации' >/dev/null || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Имя конфигурации' >/dev/null && fail "Esc left the name dialog open"
xdotool windowfocus --sync "$W"

# F1 with Shift held opens the help window.
xdotool key shift+F1
H=$(timeout 10 xdotool search --sync --onlyvisible --name 'справка' | head -1)
[ -n "$H" ] || fail "no help window"
xdotool windowmove "$H" 1000 700 # off the Exit button

# Exit with the right mouse button.
xdotool mousemove --window "$W" 70 24 click 3
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "Exit did not close the program"
wait "$APP" || fail "the program ended with $?"
[ "$(stat -c %s LMT.cng)" = 168 ] || fail "LMT.cng not written at close"
echo "panel end to end: passed"
