#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Replays the fuzzer's regression inputs (regressions/NAME/) and seed corpora, then fuzzes
# for SECONDS more (none when SECONDS is 0).
# Usage: run_fuzzer.sh FUZZER SECONDS WORKDIR SEED_DIR...
set -euo pipefail
fuzzer=$1 seconds=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/corpus"
# The fuzz targets' scratch files go to the work folder and are removed with the run.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
for seeds in "$@"; do
  [ -d "$seeds" ] || continue
  find "$seeds" -maxdepth 1 -type f \( -name '*.hlp' -o -name '*.txt' -o -name '*.bin' \) \
    -exec cp {} "$work/corpus/" \;
done
regressions=("$here/regressions/$(basename "$fuzzer")"/*)
if [ -e "${regressions[0]}" ]; then
  "$fuzzer" "${regressions[@]}"
fi
cd "$work"
if [ "$seconds" -eq 0 ]; then
  # Each seed once: a fault the corpus already holds fails every run, quickly.
  "$fuzzer" -runs=0 -max_len=16384 -timeout=10 -rss_limit_mb=2048 corpus
  exit
fi
"$fuzzer" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 corpus
