#!/usr/bin/env bash
# check_manpages.sh RENDERER PAGE_DIR WORK_DIR
# The manual pages in PAGE_DIR (lumitone.1 and lumitone-render.1, plain or compressed) render
# with man without a warning (every groff warning on), name themselves for whatis, and
# lumitone-render(1) lists the options of `RENDERER --help` in the same order, each taking a
# value where --help's does, with the default --help gives.
set -euo pipefail
renderer=$1 pages=$2 work=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"
export LC_ALL=C.UTF-8

page_of() { # page_of NAME: the page's file, plain or compressed
  local f
  for f in "$pages/$1.1" "$pages/$1.1.gz"; do
    if [ -f "$f" ]; then
      echo "$f"
      return
    fi
  done
  fail "no manual page $1 in $pages"
  echo /dev/null
}

for name in lumitone lumitone-render; do
  page=$(page_of "$name")
  [ "$page" = /dev/null ] && continue
  # man as users run it, at the usual width and a narrow one, every groff warning on.
  for width in 80 60; do
    if ! MANWIDTH=$width man --warnings=w -l "$page" >"$work/$name.$width.txt" \
      2>"$work/$name.$width.err"; then
      fail "man -l $name exited with an error"
    fi
    if [ -s "$work/$name.$width.err" ]; then
      fail "man -l $name (width $width) warns:"
      sed 's/^/    /' "$work/$name.$width.err" >&2
    fi
    [ -s "$work/$name.$width.txt" ] || fail "man -l $name printed nothing"
  done
  # The NAME section as whatis and apropos read it.
  lexgrog "$page" >"$work/$name.whatis" 2>&1 || fail "lexgrog finds no NAME in $name: $(cat "$work/$name.whatis")"
  grep -q "\"$name - " "$work/$name.whatis" || fail "$name's NAME does not start with '$name - '"
done
grep -q '"lumitone-launch - ' "$work/lumitone.whatis" || fail "lumitone(1) does not name lumitone-launch"

# The options, one line each: "NAMES|VALUE|DEFAULT": NAMES as written ("-h, --help"), VALUE
# 1 when the option takes one, DEFAULT the "(default ...)" text of its description.
help_options() {
  "$renderer" --help | awk '
    function flush() {
      if (names == "") return
      d = ""
      if (match(text, /\(default:? [^)]*\)/)) d = substr(text, RSTART, RLENGTH)
      print names "|" value "|" d
      names = ""
    }
    /^  -/ {
      flush()
      line = substr($0, 3)
      names = ""; value = 0
      while (match(line, /^-[-a-z]*(, )?/)) {
        names = names substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 1)
      }
      if (line ~ /^ [A-Za-z]/) { value = 1; sub(/^ [^ ]+/, "", line) }
      text = line
      next
    }
    /^      / && names != "" { text = text " " $0; next }
    { flush() }
    END { flush() }' | sed 's/  */ /g'
}
page_options() {
  MANWIDTH=400 man -l "$1" 2>/dev/null | col -bx | awk '
    function flush() {
      if (names == "") return
      d = ""
      if (match(text, /\(default:? [^)]*\)/)) d = substr(text, RSTART, RLENGTH)
      print names "|" value "|" d
      names = ""
    }
    /^[A-Z]/ { flush(); section = $0; next }
    section != "OPTIONS" { next }
    /^       -/ {
      flush()
      line = substr($0, 8)
      names = ""; value = 0
      while (match(line, /^-[-a-z]*(, )?/)) {
        names = names substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 1)
      }
      if (line ~ /^ [A-Za-z]/) value = 1
      text = ""
      next
    }
    /^              / && names != "" { text = text " " $0; next }
    /^ *$/ { next }
    { flush() }
    END { flush() }' | sed 's/  */ /g'
}

page=$(page_of lumitone-render)
help_options >"$work/help-options"
page_options "$page" >"$work/page-options"
[ "$(wc -l <"$work/help-options")" -ge 10 ] || fail "too few options read from --help: $(cat "$work/help-options")"
cut -d'|' -f1,2 "$work/help-options" >"$work/help-names"
cut -d'|' -f1,2 "$work/page-options" >"$work/page-names"
if ! diff -u "$work/help-names" "$work/page-names" >"$work/names.diff"; then
  fail "lumitone-render(1) and --help list different options (NAMES|TAKES A VALUE; - is --help, + the page):"
  sed 's/^/    /' "$work/names.diff" >&2
fi
# Every default --help gives is the one the page gives.
while IFS='|' read -r names _ default; do
  [ -n "$default" ] || continue
  grep -qF -- "$names|" "$work/page-options" || continue # reported above
  grep -F -- "$names|" "$work/page-options" | grep -qF -- "$default" ||
    fail "lumitone-render(1) does not give $names the default of --help: $default"
done <"$work/help-options"
echo "options compared: $(wc -l <"$work/help-options") ($(grep -c '(default' "$work/help-options") with defaults)"

if [ $failures -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "manual pages: all checks passed"
