#!/usr/bin/env bash
# Installs the Debian 12 packages Lumitone needs: `setup.sh` what building and running it
# needs, `setup.sh --test` that and what the tests, benchmarks and fuzzers need as well.
# Safe to run again: only missing packages are installed. apt's own output goes to
# build/setup.log; the terminal gets one line per step (and the log's tail on a failure).
set -euo pipefail
cd "$(dirname "$0")/.."

RUN_PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n libgl-dev qt6-wayland
  libpulse-dev libjpeg62-turbo-dev libxcb1-dev libxcb-shm0-dev
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev
  fonts-liberation2
)
TEST_PKGS=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  pulseaudio pulseaudio-utils
  pipewire wireplumber pipewire-pulse dbus-daemon
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick sox time fonts-dejavu-core
  openbox xfwm4 weston
  desktop-file-utils appstream libglib2.0-bin
  dpkg-dev lintian man-db groff-base bsdextrautils
  ffmpeg
)

PKGS=("${RUN_PKGS[@]}")
case "${1:-}" in
  "") ;;
  --test) PKGS+=("${TEST_PKGS[@]}") ;;
  *) echo "usage: scripts/setup.sh [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
mkdir -p build
log=build/setup.log
: > "$log"
export DEBIAN_FRONTEND=noninteractive

# apt STEP ARGS...: one line on the terminal, apt's output in the log; on a failure the log's
# last lines. Other apt users on this machine wait on the same lock.
apt() {
  local step=$1
  shift
  echo "setup: $step..."
  if ! $SUDO flock /tmp/apt.lock apt-get -qq "$@" >> "$log" 2>&1; then
    echo "setup: $step failed; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

apt "updating the package lists" update
noun=packages
[ ${#missing[@]} -eq 1 ] && noun=package
apt "installing ${#missing[@]} $noun (${missing[*]})" \
  install -y --no-install-recommends "${missing[@]}"
