#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR HAS_PROGRAM
# Installs BUILD_DIR under WORK_DIR and checks the layout, the desktop entry and the metainfo,
# then starts the installed desktop entry with a stand-in program that writes down the folder
# it was started in. HAS_PROGRAM is 1 when the build makes the program itself.
set -euo pipefail
build=$1 source=$2 work=$3 has_program=$4
id=io.github.lumitone.Lumitone
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix dir"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The files.
expect_file() { [ -f "$prefix/$1" ] || fail "$1 is not installed"; }
expect_program() { [ -x "$prefix/$1" ] || fail "$1 is not installed as a program"; }
expect_program bin/lumitone-render
expect_program bin/lumitone-launch
if [ "$has_program" = 1 ]; then expect_program bin/lumitone; fi
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
expect_file "share/applications/$id.desktop"
expect_file "share/metainfo/$id.metainfo.xml"
expect_file share/doc/lumitone/LICENSE
cmp -s "$source/LICENSE" "$prefix/share/doc/lumitone/LICENSE" || fail "LICENSE differs"
# Debian's copyright file and changelog are the package's own, not installed here.
for f in copyright changelog.Debian.gz; do
  [ ! -e "$prefix/share/doc/lumitone/$f" ] || fail "share/doc/lumitone/$f is installed"
done

# The manual pages, found by man under the prefix; lumitone-launch's is lumitone's.
man1=$prefix/share/man/man1
expect_file share/man/man1/lumitone.1.gz
expect_file share/man/man1/lumitone-render.1.gz
[ "$(readlink "$man1/lumitone-launch.1.gz")" = lumitone.1.gz ] ||
  fail "share/man/man1/lumitone-launch.1.gz is not a link to lumitone.1.gz"
for pair in lumitone:lumitone lumitone-render:lumitone-render lumitone-launch:lumitone; do
  found=$(man -M "$prefix/share/man" -w "${pair%%:*}" 2>&1) || found="not found: $found"
  [ "$found" = "$man1/${pair#*:}.1.gz" ] || fail "man -w ${pair%%:*}: $found"
done
# Every icon the source tree has, at the same place of the hicolor theme.
icons=0
if [ -d "$source/resources/icons/hicolor" ]; then
  while IFS= read -r -d '' icon; do
    rel=${icon#"$source/resources/icons/"}
    cmp -s "$icon" "$prefix/share/icons/$rel" || fail "icon $rel is not installed"
    icons=$((icons + 1))
  done < <(find "$source/resources/icons/hicolor" -path '*/apps/lumitone.*' -type f -print0)
fi
echo "icons checked: $icons"

# The validators.
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

# The entry's contents that the menu and the metainfo rely on.
grep -qx "Icon=lumitone" "$desktop" || fail "Icon is not lumitone"
grep -qx "Categories=AudioVideo;Audio;Video;Music;" "$desktop" || fail "Categories"
for key in 'Name\[ru\]' 'Comment\[ru\]' Name Comment; do
  grep -q "^$key=." "$desktop" || fail "no $key"
done
# Both languages in step: every text of the entry and of the metainfo has its Russian twin.
for key in Name GenericName Comment Keywords; do
  if grep -q "^$key=." "$desktop"; then
    grep -q "^$key\[ru\]=." "$desktop" || fail "$key has no Russian"
  fi
done
for tag in summary p; do
  en=$(grep -c "<$tag>" "$metainfo" || true)
  ru=$(grep -c "<$tag xml:lang=\"ru\">" "$metainfo" || true)
  [ "$en" = "$ru" ] || fail "the metainfo has $en English <$tag> and $ru Russian"
done
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"

# Started from the menu (GLib's own desktop-entry launcher reads Exec, as desktops do), the
# program runs in the configuration folder, made if missing. A stand-in program writes down
# where it was started; the real one would open LMT.cng there.
record="$work/started in"
cat >"$prefix/bin/lumitone" <<'STUB'
#!/bin/sh
{ pwd; printf '%s\n' "$#"; } > "$LUMITONE_TEST_RECORD.part"
mv "$LUMITONE_TEST_RECORD.part" "$LUMITONE_TEST_RECORD"
STUB
chmod +x "$prefix/bin/lumitone"
home="$work/home folder"
mkdir -p "$home"
launch() { # launch EXPECTED_DIR ENV...
  local expected=$1
  shift
  rm -f "$record"
  env -i PATH=/usr/bin:/bin HOME="$home" LUMITONE_TEST_RECORD="$record" "$@" \
    gio launch "$desktop" || { fail "gio launch $*"; return; }
  local waited=0
  until [ -f "$record" ]; do
    if [ $waited -ge 100 ]; then
      fail "the program did not start ($*)"
      return
    fi
    waited=$((waited + 1))
    sleep 0.1
  done
  [ "$(sed -n 1p "$record")" = "$expected" ] ||
    fail "started in '$(sed -n 1p "$record")', not '$expected' ($*)"
  [ "$(sed -n 2p "$record")" = 0 ] || fail "the program got arguments ($*)"
  [ -d "$expected" ] || fail "$expected was not made"
}
launch "$home/.config/lumitone"
launch "$work/config home/lumitone" XDG_CONFIG_HOME="$work/config home"
launch "$home/.config/lumitone" XDG_CONFIG_HOME=relative/path
launch "$home/.config/lumitone" XDG_CONFIG_HOME=

# The launcher alone, run by a relative path, passes its arguments on unchanged.
(cd "$prefix/bin" && HOME="$home" XDG_CONFIG_HOME="$work/config home" \
  LUMITONE_TEST_RECORD="$record" ./lumitone-launch "one arg" two) || fail "lumitone-launch"
[ "$(sed -n 1p "$record")" = "$work/config home/lumitone" ] || fail "relative start"
[ "$(sed -n 2p "$record")" = 2 ] || fail "arguments not passed on"

# A packager's staged install: the entry names the final place, the files land in DESTDIR.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >>"$work/install.log"
grep -qx 'Exec="/usr/bin/lumitone-launch"' "$stage/usr/share/applications/$id.desktop" ||
  fail "a staged entry does not name /usr/bin/lumitone-launch"
[ -x "$stage/usr/bin/lumitone-render" ] || fail "staged lumitone-render"

if [ $failures -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "install layout: all checks passed"
