#!/usr/bin/env bash
# run-fuzzer.sh FUZZER WORKDIR SECONDS [SEED_DIR]
# Runs one libFuzzer target for a bounded time on a working corpus seeded from SEED_DIR.
set -euo pipefail
fuzzer="$1"; work="$2"; seconds="$3"; seeds="${4:-}"
mkdir -p "$work"
if [ -n "$seeds" ] && [ -d "$seeds" ]; then cp -n "$seeds"/* "$work"/ 2>/dev/null || true; fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$work"
