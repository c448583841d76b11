#!/usr/bin/env bash
# check_package.sh PACKAGE_BUILD SOURCE_DIR VERSION WORK_DIR
# Checks the Debian package that data/debian/build-package.sh made in PACKAGE_BUILD: lintian
# finds no error; the control fields; the package holds exactly what `cmake --install` of the
# same build puts under /usr (Debian's copyright file and changelog instead of the licence
# text); then, unpacked into a folder, the renderer runs from there and its pages are read.
set -euo pipefail
build=$1 source=$2 version=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.lumitone.Lumitone
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
rm -rf "$work"
mkdir -p "$work"
export LC_ALL=C.UTF-8

shopt -s nullglob
debs=("$build"/lumitone_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: expected one lumitone_*.deb in $build, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "package: $deb ($(stat -c %s "$deb") bytes)"

# lintian: no error. The warnings and notes are printed for the record.
lintian --info --pedantic --display-info --fail-on none "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian did not run: $(tail -n 3 "$work/lintian.txt")"
grep -E '^[EWIP]: ' "$work/lintian.txt" | sed 's/^/  lintian: /' || true
if grep -q '^E: ' "$work/lintian.txt"; then
  fail "lintian reports errors:"
  grep -A12 '^E: ' "$work/lintian.txt" | sed 's/^/    /' >&2
fi

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = lumitone ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[ -z "$(field Homepage)" ] || fail "a Homepage is given: $(field Homepage)"
deb_version=$(field Version)
case "$deb_version" in
"$version"-[0-9]*) ;;
*) fail "Version $deb_version is not the program's $version with a Debian revision" ;;
esac
[ "$(basename "$deb")" = "lumitone_${deb_version}_amd64.deb" ] || fail "file name $(basename "$deb")"
description=$(field Description)
[ "$(echo "$description" | wc -l)" -ge 4 ] || fail "the description has no text of a few lines"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
# The font, the Wayland platform and Qt's translations by name, the libraries from
# dpkg-shlibdeps.
for dep in fonts-liberation2 qt6-wayland qt6-translations-l10n libc6 libqt6widgets6 libqt6gui6 libqt6core6 \
  libpulse0 libjpeg62-turbo libavformat59 libavcodec59 libswresample4 libavutil57; do
  grep -qx "$dep" <<<"$depends" || fail "Depends lacks $dep: $(field Depends)"
done

# The files: those of a staged install of the same build, the Debian documents in place of
# the licence file.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log"
DESTDIR=$stage cmake --install "$build" --prefix /usr --component debian >>"$work/install.log"
rm "$stage/usr/share/doc/lumitone/LICENSE"
(cd "$stage" && find . ! -type d | sort) >"$work/staged"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/packaged"
if ! diff -u "$work/staged" "$work/packaged" >"$work/contents.diff"; then
  fail "the package's files are not those installed (- installed, + packaged):"
  sed 's/^/    /' "$work/contents.diff" >&2
fi
# What must be there whatever the install rules say.
for f in usr/bin/lumitone usr/bin/lumitone-render usr/bin/lumitone-launch \
  "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
  usr/share/icons/hicolor/scalable/apps/lumitone.svg \
  usr/share/icons/hicolor/48x48/apps/lumitone.png \
  usr/share/man/man1/lumitone.1.gz usr/share/man/man1/lumitone-render.1.gz \
  usr/share/man/man1/lumitone-launch.1.gz \
  usr/share/doc/lumitone/copyright usr/share/doc/lumitone/changelog.Debian.gz; do
  grep -qx "./$f" "$work/packaged" || fail "the package lacks /$f"
done

# Unpacked, the files are the installed ones (the programs stripped), owned by root.
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { print }' >"$work/owners"
[ ! -s "$work/owners" ] || fail "files not owned by root: $(head -n 3 "$work/owners")"
while read -r f; do
  case "$f" in ./usr/bin/lumitone | ./usr/bin/lumitone-render) continue ;; esac
  if [ -L "$stage/$f" ]; then
    [ "$(readlink "$root/$f")" = "$(readlink "$stage/$f")" ] || fail "$f links elsewhere"
  else
    cmp -s "$stage/$f" "$root/$f" || fail "$f differs from the installed one"
  fi
done <"$work/staged"
cmp -s "$source/data/debian/copyright" "$root/usr/share/doc/lumitone/copyright" ||
  fail "the copyright file is not data/debian/copyright"
zcat "$root/usr/share/doc/lumitone/changelog.Debian.gz" >"$work/changelog"
cmp -s "$source/data/debian/changelog" "$work/changelog" ||
  fail "changelog.Debian.gz is not data/debian/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$deb_version" ] ||
  fail "the changelog's latest version is not the package's $deb_version"
grep -qx 'Exec="/usr/bin/lumitone-launch"' "$root/usr/share/applications/$id.desktop" ||
  fail "the desktop entry does not start /usr/bin/lumitone-launch"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"

# The renderer runs from the unpacked tree: its help, a short WAV rendered to frames, and to a
# video (the FFmpeg libraries it was linked with).
render=$root/usr/bin/lumitone-render
"$render" --help >"$work/help.txt" || fail "lumitone-render --help exited with $?"
grep -q '^usage: lumitone-render' "$work/help.txt" || fail "lumitone-render --help: $(head -n 1 "$work/help.txt")"
sox -n -r 44100 -b 16 -c 1 "$work/tone.wav" synth 0.5 sine 440 # 22050 samples: 15 buffers
if "$render" --seed 1 --size 64x48 --frames "$work/frames" --every 5 "$work/tone.wav" \
  >"$work/render.txt" 2>"$work/render.err"; then
  [ "$(grep -c '^buffer [0-9]* level [0-9]* crossings [0-9]*$' "$work/render.txt")" = 15 ] ||
    fail "the render printed $(wc -l <"$work/render.txt") lines, not 15 buffers"
  for n in 5 10 15; do
    [ -s "$work/frames/frame-0000$(printf %02d $n).png" ] || fail "frame $n was not written"
  done
  [ "$(find "$work/frames" -name 'frame-*.png' | wc -l)" = 3 ] || fail "not 3 frames written"
else
  fail "lumitone-render on a WAV file: $(cat "$work/render.err")"
fi
if "$render" --seed 1 --size 64x48 --video "$work/tone.mp4" --preset ultrafast \
  "$work/tone.wav" >/dev/null 2>"$work/video.err"; then
  streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/tone.mp4" | sort | tr '\n' ' ')
  [ "$streams" = "aac h264 " ] || fail "the video holds '$streams', not H.264 and AAC"
else
  fail "lumitone-render --video: $(cat "$work/video.err")"
fi
# The unpacked pages against the unpacked renderer.
bash "$here/check_manpages.sh" "$render" "$root/usr/share/man/man1" "$work/pages" ||
  fail "the packaged manual pages"

if [ $failures -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "package: all checks passed"
