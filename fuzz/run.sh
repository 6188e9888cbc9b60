#!/usr/bin/env bash
# Runs one fuzz target over its seeds plus a fixed number of generated inputs,
# deterministically (fixed seed), in a scratch corpus so the seeds stay as
# they are. Exits non-zero when the target finds a fault.
#   fuzz/run.sh <target binary> <seed folder> <runs>
set -euo pipefail
bin=$(realpath "$1") seeds=$(realpath "$2") runs=$3
scratch=$(mktemp -d /tmp/tg-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$bin" -seed=1 -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$scratch/" "$scratch" "$seeds" 2>&1 | tail -n 60
