#!/usr/bin/env bash
# The main job: set up the machine, build, and show the tuning core at work on an example scale.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
cli=build/default/tools/harmel-cli/harmel-cli
example=tools/harmel-cli/examples/meantone-quarter-comma.scl
echo "harmel-cli prepare $example"
"$cli" prepare "$example"
echo
