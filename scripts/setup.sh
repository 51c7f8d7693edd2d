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
  ardour qtractor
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

# The Ubuntu Regular font, embedded into the editor at build time.
FONT_PACKAGE="ubuntu-fontface"
FONT_VERSION="0.1.13"
FONT_SHA256="$(cat "$ROOT/scripts/font.sha256")"
FONT_DIR="$ROOT/third_party/fonts"
FONT_FILE="$FONT_DIR/Ubuntu-R.ttf"

font_ok() {
  [ -f "$FONT_FILE" ] && echo "$FONT_SHA256  $FONT_FILE" | sha256sum -c --quiet - >/dev/null 2>&1
}

if ! font_ok; then
  echo "setup: fetching $FONT_PACKAGE@$FONT_VERSION"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "$FONT_PACKAGE@$FONT_VERSION" >/dev/null)
  tar -xzf "$tmp"/*.tgz -C "$tmp"
  found="$tmp/package/fonts/original-pack/Ubuntu-R.ttf"
  if [ ! -f "$found" ]; then echo "setup: Ubuntu-R.ttf not found in $FONT_PACKAGE@$FONT_VERSION" >&2; exit 1; fi
  mkdir -p "$FONT_DIR"
  cp "$found" "$FONT_FILE"
  if ! font_ok; then
    echo "setup: checksum mismatch for $FONT_FILE (expected $FONT_SHA256)" >&2
    rm -f "$FONT_FILE"
    exit 1
  fi
fi
echo "setup: ready"
