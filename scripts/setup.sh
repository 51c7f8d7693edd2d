#!/usr/bin/env bash
# Installs everything the build, the tests and the editor need on a fresh Debian 12 machine.
# Safe to run again: packages already present are skipped, the font is fetched only when missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-16 libclang-rt-16-dev
  libimgui-dev libstb-dev dpf-source
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  xvfb xauth x11-utils xdotool openbox python3 zenity xdg-utils locales
  # Qtractor's headless harness takes its screenshots with ImageMagick's import
  ardour qtractor imagemagick
  # JACK: the standalone window's MIDI port (headers) and its tests (jackd); dpkg-shlibdeps for the .deb
  jackd2 libjack-jackd2-dev dpkg-dev
)

missing=()
# npm fetches the font; a machine that already has node and npm from elsewhere keeps them.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Ubuntu Regular font, embedded into the editor at build time, and its licence, shipped with every
# release archive. Both come from the same pinned npm package and are checked against pinned sha256 sums.
FONT_PACKAGE="ubuntu-fontface"
FONT_VERSION="0.1.13"
FONT_DIR="$ROOT/third_party/fonts"
FONT_FILE="$FONT_DIR/Ubuntu-R.ttf"
LICENCE_FILE="$FONT_DIR/UBUNTU-FONT-LICENCE.txt"
FONT_SHA256="$(cat "$ROOT/scripts/font.sha256")"
LICENCE_SHA256="$(cat "$ROOT/scripts/font-licence.sha256")"

file_ok() { # file sha256
  [ -f "$1" ] && echo "$2  $1" | sha256sum -c --quiet - >/dev/null 2>&1
}

if ! file_ok "$FONT_FILE" "$FONT_SHA256" || ! file_ok "$LICENCE_FILE" "$LICENCE_SHA256"; then
  echo "setup: fetching $FONT_PACKAGE@$FONT_VERSION"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "$FONT_PACKAGE@$FONT_VERSION" >/dev/null)
  tar -xzf "$tmp"/*.tgz -C "$tmp"
  mkdir -p "$FONT_DIR"
  for pair in "Ubuntu-R.ttf:$FONT_FILE:$FONT_SHA256" "LICENCE.txt:$LICENCE_FILE:$LICENCE_SHA256"; do
    IFS=: read -r name target sum <<<"$pair"
    found="$tmp/package/fonts/original-pack/$name"
    if [ ! -f "$found" ]; then echo "setup: $name not found in $FONT_PACKAGE@$FONT_VERSION" >&2; exit 1; fi
    cp "$found" "$target"
    if ! file_ok "$target" "$sum"; then
      echo "setup: checksum mismatch for $target (expected $sum)" >&2
      rm -f "$target"
      exit 1
    fi
  done
fi
echo "setup: ready"
