#!/usr/bin/env bash
# Regenerates the screenshots of the user guide: builds the GUI tests, runs them under a virtual X
# server (each saves PNG screenshots of what it drew into build/default/screenshots) and copies the
# pictures into docs/images. Names given as arguments copy only those screenshots (without .png).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build/default
if [ ! -f "$build/build.ninja" ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" -j "$(nproc)" --target clap_editor_test vst3_editor_test standalone_test window_host_test
rm -rf "$build/screenshots"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$build" -L gui --output-on-failure
mkdir -p docs/images
if [ "$#" -eq 0 ]; then
  cp "$build"/screenshots/*.png docs/images/
else
  for name in "$@"; do cp "$build/screenshots/$name.png" docs/images/; done
fi
echo "screenshots: $(ls docs/images | wc -l) pictures in docs/images"
