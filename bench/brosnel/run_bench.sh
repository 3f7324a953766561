#!/usr/bin/env bash
# Times Brosnel on a generated recording beside reading the same file with cat, as whole-process
# wall time, both with the file in the page cache. Target: Brosnel within 1.5 times the read.
#
# Usage: run_bench.sh BIN_DIR [SIZE_MB] [RUNS]
#   BIN_DIR holds brosnel and brosnel_bench_recording (build/bin).
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
size_mb=${2:-200}
runs=${3:-7}
fixtures=$(cd "$(dirname "$0")/../../tests/fixtures/brosnel" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/brosnel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$fixtures"/{wavereg,lamp,plaque}.txt "$work"/
mkdir "$work/CalFiles"
"$bin_dir/brosnel_bench_recording" "$work/rec.raw" "$size_mb"

# Median wall time of a command in milliseconds, after one warm-up run.
median_ms() {
    local times=()
    "$@" > /dev/null 2>&1
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

cd "$work"
read_ms=$(median_ms cat rec.raw)
brosnel_ms=$(median_ms "$bin_dir/brosnel" -A Port 0123 rec.raw rec.raw wavereg.txt lamp.txt plaque.txt)
"$bin_dir/brosnel" -A Port 0123 rec.raw rec.raw wavereg.txt lamp.txt plaque.txt 2>&1 |
    grep -E '^(File|Have)' | sed 's/^/  /'
awk -v r="$read_ms" -v b="$brosnel_ms" -v s="$size_mb" 'BEGIN {
    printf "recording %d MB: cat %.1f ms, brosnel %.1f ms, ratio %.2f (target <= 1.50)\n", s, r, b, b / r
}'
