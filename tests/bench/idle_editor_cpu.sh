#!/bin/bash
# CPU of an idle open editor: harmel-standalone under Xvfb (Mesa's software renderer), left alone for 4 s,
# then its user + system time over 10 s, as a percentage of one core.
# Usage: tests/bench/idle_editor_cpu.sh <build dir>   (for example build/default)
set -eu
B=$(cd "$1" && pwd)
export HOME=$(mktemp -d)
xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
  '"$B"'/tools/harmel-standalone/harmel-standalone --plugin '"$B"'/plugins/harmel/Harmel.so --state $HOME/state.json >/dev/null 2>&1 &
  pid=$!
  sleep 4
  t0=$(awk "{print \$14+\$15}" /proc/$pid/stat)
  sleep 10
  t1=$(awk "{print \$14+\$15}" /proc/$pid/stat)
  tck=$(getconf CLK_TCK)
  echo "idle CPU over 10 s: $(echo "scale=2; ($t1-$t0)*100/$tck/10" | bc) % of one core"
  kill $pid; wait $pid
'
