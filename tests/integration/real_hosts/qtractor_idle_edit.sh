#!/bin/bash
# Qtractor with Harmel on an unmonitored audio track, transport stopped (the host then runs neither
# process() nor params.flush()): double-click the footer's Transpose value, type 7, Return, and read what
# the MTS-ESP library publishes before and after, as a synthesizer would. The real libMTS keeps its state
# in /dev/shm, so everything runs in a private mount namespace with its own /dev/shm.
# Usage: qtractor_idle_edit.sh HARNESS_DIR LIBMTS PLUGIN OUT     Exit: 0 done, 77 cannot run here, else failed.
set -u
HARNESS=$1 LIBMTS=$2 PLUGIN=$3 OUT=$4
if [ -z "${HARMEL_PRIVATE_SHM:-}" ]; then
  unshare -m true 2>/dev/null || { echo "no private mount namespace here"; exit 77; }
  exec unshare -m env HARMEL_PRIVATE_SHM=1 sh -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi
mkdir -p "$OUT" && ln -sf "$PLUGIN" "$OUT/Harmel.clap"
export HARMEL_MTS_LIBRARY=$LIBMTS
TRACK=audio MONITOR=0 "$HARNESS/run.sh" "$OUT/Harmel.clap" "$OUT/host" > "$OUT/run.out" 2>&1 || { cat "$OUT/run.out"; exit 2; }
. "$OUT/host/env.sh"; export DISPLAY

published() {
  python3 - "$LIBMTS" "$1" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.MTS_GetTuningTable.restype = ctypes.POINTER(ctypes.c_double)
lib.MTS_RegisterClient()
print("%s note69=%.3f" % (sys.argv[2], lib.MTS_GetTuningTable()[69]))
lib.MTS_DeregisterClient()
PY
}

sleep 1
published before
# The footer's Transpose value, at the editor's default 100 % size (420 x 350).
xdotool mousemove --window "$PLUGIN_WINDOW" 200 338 click --repeat 2 --delay 80 1
sleep 0.5
xdotool windowfocus --sync "$PLUGIN_WINDOW"
xdotool key ctrl+a
xdotool type --delay 50 7
xdotool key Return
sleep 0.3
published after
import -window "$EDITOR_WINDOW" "$OUT/after.png" 2>/dev/null
"$OUT/host/stop.sh"
