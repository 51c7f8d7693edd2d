#!/usr/bin/env bash
# Builds the plug-in and installs the one binary as ~/.clap/Harmel.clap and as the VST3 bundle
# ~/.vst3/Harmel.vst3/Contents/x86_64-linux/Harmel.so, then says where it put them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${HARMEL_BUILD_DIR:-build/default}"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build" --target harmel_plugin -j "$(nproc)"
binary="$build/plugins/harmel/Harmel.so"
clap_dir="$HOME/.clap"
vst3_dir="$HOME/.vst3/Harmel.vst3/Contents/x86_64-linux"
mkdir -p "$clap_dir" "$vst3_dir"
install -m 0755 "$binary" "$clap_dir/Harmel.clap"
install -m 0755 "$binary" "$vst3_dir/Harmel.so"
echo "Installed CLAP plug-in: $clap_dir/Harmel.clap"
echo "Installed VST3 plug-in: $vst3_dir/Harmel.so"
