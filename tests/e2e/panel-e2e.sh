#!/usr/bin/env bash
# The real program under a virtual X display with a private sound server, driven as a user
# drives it: choosing a source makes it the one Lumitone records from (remembered in its settings
# file) and leaves the server's default source alone, Start shows the pattern window
# and Esc ends the session, the name dialog shows its own caption and Esc cancels it, F1 opens
# help, Exit with the right mouse button closes the program, which writes its configuration
# file. The program runs under LANG (ru_RU.UTF-8 by default, or en_US.UTF-8) and every caption
# is checked, exactly, in that language.
# The places clicked are read from the panel's form with e2e-form-place.
#   panel-e2e.sh PATH/TO/lumitone PATH/TO/lumitone-testenv LANG PATH/TO/e2e-form-place
#                PATH/TO/ControlPanel.ui
# It runs itself again inside the harness's display (1280 x 800) and private sound server.
set -euo pipefail
BIN=$1
LOCALE=${3:-ru_RU.UTF-8}
PLACE=$4
FORM=$5
place() { "$PLACE" "$FORM" "$1"; }
case "$LOCALE" in
    ru_*)
        NAME_DIALOG="Имя конфигурации" HELP="Lumitone — справка"
        PATTERN="Lumitone   (Для прекращения нажмите клавишу Esc)" ;;
    en_*)
        NAME_DIALOG="Configuration name" HELP="Lumitone — Help"
        PATTERN="Lumitone   (Press Esc to stop)" ;;
    *) echo "usage: panel-e2e.sh PATH/TO/lumitone PATH/TO/lumitone-testenv ru_RU.UTF-8|en_US.UTF-8 FORM-PLACE FORM" >&2; exit 2 ;;
esac
if [ -z "${LUMITONE_TESTENV:-}" ]; then
    exec "$2" --display 1280x800 -- bash "$0" "$@"
fi
PANEL_TMP=$(mktemp -d)
trap 'rm -rf "$PANEL_TMP"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# named NAME: the program's visible window captioned exactly NAME as the window manager shows
# it (_NET_WM_NAME, which getwindowname reads). xdotool's search by name reads the older
# WM_NAME, which X11 encodes in the program's C-library locale; a locale that is not
# generated on the machine (ru_RU.UTF-8 here) leaves it ASCII, so captions are compared here.
named() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP" 2>/dev/null); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
wait_named() {
    for _ in $(seq 100); do named "$1" && return 0; sleep 0.1; done
    return 1
}
wait_gone() {
    for _ in $(seq 100); do named "$1" >/dev/null || return 0; sleep 0.1; done
    return 1
}
captions() { for w in $(xdotool search --onlyvisible --pid "$APP"); do xdotool getwindowname "$w"; done; }

pactl load-module module-null-sink sink_name=lumitone_other \
    sink_properties=device.description=Second_output >/dev/null
mkdir -p "$PANEL_TMP/work" "$PANEL_TMP/config"
export XDG_CONFIG_HOME="$PANEL_TMP/config"
cd "$PANEL_TMP/work"
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$LOCALE" "$BIN" >"$PANEL_TMP/app.log" 2>&1 &
APP=$!
W=$(wait_named Lumitone) || fail "no main window"
xdotool windowfocus --sync "$W"

# The second radio button of the sound-source box: the box lays its buttons out 8 pixels in
# from its left, the first 4 pixels down, each 17 high and 21 below the one before.
[ "$(pactl get-default-source)" = lumitone_null.monitor ] || fail "unexpected default source"
read -r BX BY _ _ < <("$PLACE" --rect "$FORM" sourceBox)
xdotool mousemove --window "$W" $((BX + 16)) $((BY + 4 + 21 + 8)) click 1
for _ in $(seq 50); do
    grep -q 'chosen=lumitone_other.monitor' "$XDG_CONFIG_HOME/lumitone/sound.conf" 2>/dev/null && break
    sleep 0.1
done
grep -q 'chosen=lumitone_other.monitor' "$XDG_CONFIG_HOME/lumitone/sound.conf" 2>/dev/null ||
    fail "the click chose no source"
[ "$(pactl get-default-source)" = lumitone_null.monitor ] || fail "the click changed the default source"

# Start shows the pattern window under its caption (three spaces before the parenthesis); Esc
# ends the session.
read -r X Y < <(place startButton)
xdotool mousemove --window "$W" "$X" "$Y" click 1
P=$(wait_named "$PATTERN") || fail "no pattern window captioned '$PATTERN': $(captions)"
xdotool windowfocus --sync "$P" key Escape
wait_gone "$PATTERN" || fail "Esc left the pattern window open"
xdotool windowfocus --sync "$W"

# The add button opens the name dialog under its own caption, as the window manager shows it
# (nothing appended to it); Esc closes it.
read -r X Y < <(place addConfigButton)
xdotool mousemove --window "$W" "$X" "$Y" click 1
D=$(wait_named "$NAME_DIALOG") || fail "no name dialog captioned '$NAME_DIALOG': $(captions)"
xdotool windowfocus --sync "$D" key Escape
wait_gone "$NAME_DIALOG" || fail "Esc left the name dialog open"
xdotool windowfocus --sync "$W"

# F1 with Shift held opens the help window.
xdotool key shift+F1
H=$(wait_named "$HELP") || fail "no help window captioned '$HELP': $(captions)"
xdotool windowmove "$H" 1000 700 # off the Exit button

# Exit with the right mouse button.
read -r X Y < <(place exitButton)
xdotool mousemove --window "$W" "$X" "$Y" click 3
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "Exit did not close the program"
wait "$APP" || fail "the program ended with $?"
[ "$(stat -c %s LMT.cng)" = 168 ] || fail "LMT.cng not written at close"
echo "panel end to end ($LOCALE): passed"
