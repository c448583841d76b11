#!/usr/bin/env bash
# The English catalogue is complete and up to date: lupdate, run on a copy of it with the
# build's own arguments, changes nothing (no text of the sources is missing from it, none of
# its texts is gone from the sources), and every text has a finished, non-empty translation.
#   check-translations.sh LUPDATE SOURCE_DIR TS_FILE LUPDATE_ARGS...
# On a failure it names the texts and says how to bring the catalogue up to date.
set -euo pipefail
LUPDATE=$1 SRC=$2 TS=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/$(basename "$TS")"
cp "$TS" "$copy"
cd "$SRC"
"$LUPDATE" "$@" -ts "$copy" >"$tmp/lupdate.log" 2>&1 || { cat "$tmp/lupdate.log" >&2; exit 1; }

status=0
if ! diff -u "$TS" "$copy" >"$tmp/diff"; then
    echo "FAIL: the catalogue is stale against the sources; lupdate would change it:" >&2
    cat "$tmp/diff" >&2
    status=1
fi
# Unfinished, vanished or obsolete entries, and empty translations, in what lupdate made.
if grep -n -B4 -E '<translation type=|<translation[^>]*(/>|></translation>)' "$copy" \
        >"$tmp/bad"; then
    echo "FAIL: texts without a finished English translation:" >&2
    cat "$tmp/bad" >&2
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "Bring the catalogue up to date with 'cmake --build <build folder> --target" \
         "lumitone_lupdate', then translate what is unfinished in $TS." >&2
    exit 1
fi
echo "translations: complete and up to date"
