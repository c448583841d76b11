#!/usr/bin/env bash
# install_package.sh PACKAGE_BUILD WORK_DIR
# Installs the package that data/debian/build-package.sh made in PACKAGE_BUILD for real, with
# apt-get, in a throw-away root: an overlay of this system's root in a private mount
# namespace, chrooted into, so that the system itself is never changed and nothing needs the
# network (the dependencies are those this machine already has). There the installed
# programs are checked (in_root.sh), the package is removed, and nothing of it may be left.
# Where no mount namespace can be made (a container without the right), the package is
# installed on this system instead and removed again, one such test at a time, provided
# lumitone is not installed here already (LUMITONE_INSTALL_ON_HOST=1 chooses this way).
# Needs root, or sudo without a password.
set -euo pipefail
build=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)

shopt -s nullglob
debs=("$build"/lumitone_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: expected one lumitone_*.deb in $build, found ${#debs[@]}" >&2
  exit 1
fi
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "FAIL: installing the package needs root or sudo without a password" >&2
    exit 1
  fi
  as_root=(sudo -n)
fi

rm -rf "$work"
mkdir -p "$work"

# overlay.sh runs inside the new mount namespace: 77 when the overlay cannot be made.
cat >"$work/overlay.sh" <<'OVERLAY'
set -euo pipefail
deb=$1 work=$2 in_root=$3
layers=$work/layers
mkdir -p "$layers"
mount -t tmpfs -o mode=0755 lumitone-layers "$layers" || exit 77
mkdir "$layers/upper" "$layers/work" "$layers/root"
mount -t overlay lumitone-root \
  -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/work" "$layers/root" || exit 77
root=$layers/root
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
cp "$deb" "$in_root" "$root/tmp/"
status=0
chroot "$root" /bin/bash "/tmp/$(basename "$in_root")" "/tmp/$(basename "$deb")" || status=$?
# What the install left in the root: nothing named after us, beyond apt's and dpkg's logs.
left=$(cd "$layers/upper" && find . -name '*lumitone*' ! -path './var/log/*')
if [ -n "$left" ]; then
  echo "FAIL: the removed package left behind:" >&2
  echo "$left" | sed 's/^/    /' >&2
  status=1
fi
if grep -q '^Package: lumitone$' "$layers/upper/var/lib/dpkg/status" 2>/dev/null; then
  echo "FAIL: dpkg still lists lumitone after its removal" >&2
  status=1
fi
exit $status
OVERLAY

status=77
if [ "${LUMITONE_INSTALL_ON_HOST:-0}" != 1 ] &&
  "${as_root[@]}" unshare --mount --propagation private true 2>/dev/null; then
  status=0
  "${as_root[@]}" unshare --mount --propagation private --fork \
    bash "$work/overlay.sh" "$deb" "$work" "$here/in_root.sh" || status=$?
fi
if [ $status -ne 77 ]; then
  [ $status -eq 0 ] && echo "package installed and removed in a throw-away root: all checks passed"
  exit $status
fi

echo "no mount namespace here: the package is installed on this system and removed again"
exec "${as_root[@]}" flock /tmp/lumitone-package-install.lock bash -c '
  set -euo pipefail
  if dpkg-query -W -f="\${Status}" lumitone 2>/dev/null | grep -q "ok installed"; then
    echo "FAIL: lumitone is installed on this system; the test would replace it" >&2
    exit 1
  fi
  status=0
  bash "$1" "$2" || status=$?
  # A failure half-way must not leave the package installed.
  if dpkg-query -W -f="\${Status}" lumitone 2>/dev/null | grep -q "ok installed"; then
    apt-get remove -y -qq lumitone >/dev/null 2>&1 || dpkg --remove lumitone
  fi
  [ $status -eq 0 ] && echo "package installed and removed on this system: all checks passed"
  exit $status' install "$here/in_root.sh" "$deb"
