#!/usr/bin/env bash
# in_root.sh DEB: run as root in the root the package goes into. Installs DEB with apt-get,
# checks the installed programs, the manual pages and the desktop entry as users meet them,
# removes the package with apt-get and checks that none of its files is left.
set -euo pipefail
deb=$1
id=io.github.lumitone.Lumitone
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
apt_get() { apt-get -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$@"; }
status() { dpkg-query -W -f='${Status}' lumitone 2>/dev/null || true; }

# The package's paths, and which of its folders were there before.
paths=$(dpkg-deb --contents "$deb" | awk '{ print substr($6, 2) }' | sed 's:/$::' | grep .)
before=$(for p in $paths; do if [ -d "$p" ]; then echo "$p"; fi; done)

if ! apt_get install "$deb" >/tmp/apt-install.log 2>&1; then
  echo "FAIL: apt-get install $deb:" >&2
  tail -n 20 /tmp/apt-install.log >&2
  exit 1
fi
[ "$(status)" = "install ok installed" ] || fail "after apt-get install the status is '$(status)'"

[ "$(command -v lumitone-render)" = /usr/bin/lumitone-render ] ||
  fail "lumitone-render is not found on PATH: $(command -v lumitone-render || true)"
if lumitone-render --help >/tmp/help.txt 2>&1; then
  grep -q '^usage: lumitone-render' /tmp/help.txt || fail "lumitone-render --help: $(head -n 1 /tmp/help.txt)"
else
  fail "lumitone-render --help: $(cat /tmp/help.txt)"
fi
for pair in lumitone-render:lumitone-render lumitone:lumitone lumitone-launch:lumitone; do
  found=$(man -w "${pair%%:*}" 2>&1) || true
  [ "$found" = "/usr/share/man/man1/${pair#*:}.1.gz" ] || fail "man -w ${pair%%:*}: $found"
done
# Not at man's default width of 80, at which man-db would keep the formatted page in its cache.
MANWIDTH=100 man --warnings=w lumitone-render >/tmp/page.txt 2>/tmp/page.err || fail "man lumitone-render"
[ ! -s /tmp/page.err ] || fail "man lumitone-render warns: $(cat /tmp/page.err)"
grep -q 'lumitone-render --size 1920x1080 --video song.mp4 song.flac' /tmp/page.txt ||
  fail "man lumitone-render does not show the page"
desktop-file-validate "/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx 'Exec="/usr/bin/lumitone-launch"' "/usr/share/applications/$id.desktop" ||
  fail "the installed desktop entry does not start /usr/bin/lumitone-launch"

if ! apt_get remove lumitone >/tmp/apt-remove.log 2>&1; then
  echo "FAIL: apt-get remove lumitone:" >&2
  tail -n 20 /tmp/apt-remove.log >&2
  exit 1
fi
[ -z "$(status)" ] || [ "$(status)" = "unknown ok not-installed" ] ||
  fail "after apt-get remove the status is '$(status)'"
for p in $paths; do
  if [ -e "$p" ] || [ -L "$p" ]; then
    grep -qx "$p" <<<"$before" || fail "$p is left behind"
  fi
done

if [ $failures -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed, checked and removed: $(echo "$paths" | wc -l) paths"
