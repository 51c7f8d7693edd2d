#!/usr/bin/env bash
# Builds the stripped release binaries (the release preset) and installs them for the current user the
# way the release archive does: ~/.clap/Harmel.clap, the bundle ~/.vst3/Harmel.vst3 with its
# moduleinfo.json, harmel-standalone and harmel-cli in ~/.local/bin, and the launcher.
# HARMEL_BUILD_DIR: a build folder to install from instead (configured already).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${HARMEL_BUILD_DIR:-build/release}"
if [ -z "${HARMEL_BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
else
  cmake --build "$build" -j "$(nproc)" --target harmel_plugin harmel-cli harmel-standalone harmel_moduleinfo
fi
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" --strip >/dev/null
bash "$stage/install.sh" --user
