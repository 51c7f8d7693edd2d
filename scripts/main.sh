#!/usr/bin/env bash
# The main job: set up the machine, build, install the plug-in for CLAP and VST3 hosts, show the tuning
# core at work on an example scale, and open Harmel in its standalone window when a display is available.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bash scripts/install.sh

cli=build/default/tools/harmel-cli/harmel-cli
example=tools/harmel-cli/examples/meantone-quarter-comma.scl
echo
echo "harmel-cli prepare --table $example"
"$cli" prepare --table "$example"
echo
echo "harmel-cli inspect $HOME/.clap/Harmel.clap"
"$cli" inspect "$HOME/.clap/Harmel.clap" || true
echo

standalone=build/default/tools/harmel-standalone/harmel-standalone
if [ -n "${DISPLAY:-}" ] && [ -x "$standalone" ] && [ "${HARMEL_NO_WINDOW:-0}" != "1" ]; then
  echo "Opening the Harmel window (close it to stop; the Set is kept for the next start)."
  exec "$standalone" --plugin "$HOME/.clap/Harmel.clap"
else
  echo "No display: load Harmel in a host instead. CLAP hosts (Bitwig, Reaper, Qtractor) find"
  echo "$HOME/.clap/Harmel.clap; VST3 hosts (Ardour, Reaper) find $HOME/.vst3/Harmel.vst3."
  echo "Set HARMEL_MTS_LIBRARY if libMTS.so is not at /usr/local/lib/libMTS.so."
fi
