#!/usr/bin/env bash
# selkora-logger fed by `selkora-sim generic` at 200 packets/s on a pseudo-terminal, with a new
# pair of files every minute (`length` 1), for a set duration: the logger's resident memory at
# the start, after the first minute and at the end (from /proc), the CPU seconds it used, and
# the packets sent, logged and lost while it logged.
# Targets: memory grows less than 1 MiB after the first minute, nothing lost, under 2% of a core.
#
# Usage: run_soak.sh BIN_DIR [MINUTES]
#   BIN_DIR holds selkora-logger and selkora-sim (build/bin); MINUTES defaults to 10.
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
minutes=${2:-10}
rate=200
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
first_minute=$((seconds < 60 ? seconds : 60))

work=$(mktemp -d "${TMPDIR:-/tmp}/selkora-soak-XXXXXX")
sim=""
logger=""
cleanup() {
    for pid in $logger $sim; do kill -TERM "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

bytes() { printf '{"__bytes__": "ascii", "content": "%s"}' "$1"; }
cat > "$work/selkora_cfg.json" << JSON
{"instruments": {"6b1c2f9e-9b0a-11ef-8a4b-0242ac120002": {"module": "generic",
 "manufacturer": "Demo", "model": "GEN", "serial_number": "001",
 "separator": $(bytes ","), "terminator": $(bytes '\r\n'),
 "log_path": "$work/logs", "log_raw": true, "log_products": true, "length": 1,
 "variable_columns": [0, 1, 2, 3, 4], "variable_types": ["int", "float", "float", "float", "int"],
 "variable_names": ["count", "temp", "cond", "pres", "status"],
 "variable_units": ["1", "degC", "S/m", "dbar", "1"],
 "variable_precision": ["%d", "%.3f", "%.4f", "%.2f", "%d"]}}}
JSON

"$bin_dir/selkora-sim" generic --pty "$work/port" --rate "$rate" > "$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$work/port" ] && break; sleep 0.1; done
"$bin_dir/selkora-logger" --config "$work/selkora_cfg.json" 0 --port "$work/port" \
    > "$work/logger.out" 2>&1 &
logger=$!

rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$logger/status"; }
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$logger/stat"; }

sleep 2
rss_start=$(rss_kib)
cpu_start=$(cpu_seconds)
start=$(date +%s.%N)
echo "soak: $minutes min at $rate packets/s, a new file pair every minute (logs in $work)"
sleep "$first_minute"
rss_minute=$(rss_kib)
sleep $((seconds - first_minute))
rss_end=$(rss_kib)
cpu_end=$(cpu_seconds)
elapsed=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
kill -TERM "$logger"
wait "$logger" || true
logger=""

# The first field of every raw record is the simulator's packet count; the very first record
# may be the tail of a packet sent before the port was opened.
read -r first last logged files < <(
    find "$work/logs" -name '*.raw' | sort | xargs awk -F, '
        FNR == 1 { files++ }
        FNR > 2 && !skipped { skipped = 1; next }
        FNR > 2 { n = $2 + 0; if (!seen[n]++) count++; if (first == "" || n < first) first = n;
                  if (n > last) last = n }
        END { print first, last, count, files }')
sent=$((last - first + 1))
awk -v rs="$rss_start" -v rm="$rss_minute" -v re="$rss_end" -v c0="$cpu_start" -v c1="$cpu_end" \
    -v t="$elapsed" -v sent="$sent" -v logged="$logged" -v files="$files" 'BEGIN {
    growth = (re - rm) / 1024; cpu = c1 - c0; core = 100 * cpu / t
    printf "resident memory: start %.1f MiB, after 1 min %.1f MiB, end %.1f MiB (growth %.2f MiB, target < 1)\n",
        rs / 1024, rm / 1024, re / 1024, growth
    printf "CPU: %.2f s in %.0f s = %.2f%% of a core (target < 2%%)\n", cpu, t, core
    printf "packets: sent %d, logged %d, lost %d (target 0), in %d raw files\n",
        sent, logged, sent - logged, files
}'
