#!/usr/bin/env bash
# The first scan of a large hot folder through the daemon, beside find on
# the same tree, in the same run.
#
#   bench/firstscan/run.sh [path/to/corvd] [runs]
#   CPUS=6,7 FILES=100000 FOLDERS=1000 bench/firstscan/run.sh
#
# A tree of FILES empty files spread over FOLDERS folders (made once in
# $CORVANE_BENCH_DIR, default a temporary folder) is the hot folder of a
# fresh daemon (subfolders included, every file accepted). Its first tick
# fires a scheduled Dirwatcher with an empty script and then the hot folder;
# the daemon's time is that from the scheduled one's "Done." line to the
# first "Found file" line (the whole scan, and the look at the first file),
# less the same for a tree of one file. Beside it, in turn (daemon, find,
# daemon, find, ...): `find TREE -type f -printf '%s %T@\n'`, which also
# reads every folder and looks at every file. Everything runs on CPUS
# (default 6,7). Prints medians, ranges, the ratio pair by pair and the load.
# Goal: at most 1.3 times find.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CORVD=${1:-$ROOT/build/bin/corvd}
RUNS=${2:-7}
FILES=${FILES:-100000}
FOLDERS=${FOLDERS:-1000}
source "$ROOT/bench/daemon-lines.sh"
bench_start "$CORVD" "$@"
TREES=${CORVANE_BENCH_DIR:-$WORK}

# tree DIR COUNT FOLDERS: COUNT empty files in FOLDERS folders below DIR.
tree() {
    local dir=$1 count=$2 folders=$3
    [[ -f $dir.complete ]] && return
    rm -rf "$dir"
    mkdir -p "$dir"
    python3 - "$dir" "$count" "$folders" <<'PY'
import os, sys
top, count, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(folders):
    os.mkdir(os.path.join(top, "Folder_%d" % f))
for i in range(count):
    open(os.path.join(top, "Folder_%d" % (i % folders), "File_%06d.txt" % i), "w").close()
PY
    touch "$dir.complete" # beside the tree, not in it
}
BIG=$TREES/firstscan-$FILES-$FOLDERS
ONE=$TREES/firstscan-1-1
tree "$BIG" "$FILES" "$FOLDERS"
tree "$ONE" 1 1

# scan_run TREE: seconds from the scheduled Dirwatcher's "Done." to the hot
# folder's first "Found file" line, in a fresh daemon.
scan_run() {
    local sections='\r\n[Mark]\r\nTrigger=TIME\r\nScheduleType=*ON-STARTUP*\r\nInterval=*ON-STARTUP*\r\nRunDays=1111111\r\n'
    sections+='Enabled=1\r\n'
    sections+='\r\n[Scan]\r\nTrigger=FILE\r\nRunDays=1111111\r\nScanDirectory=%s\r\nIncludeSubdir=1\r\n'
    sections+='InputFilter=*\r\nRejectFilter=\r\nSkipRejected=True\r\nInterval=1\r\nStableTimer=0\r\n'
    sections+='Command=EndDaemon\r\nEnabled=1\r\n'
    fresh_daemon_gap "$WORK/d" "[DW1] Done." "[DW2] Found file: [" "$CORVD" "$sections" "$1"
}

find_run() { wall_time sh -c 'exec find "$1" -type f -printf "%s %T@\n" > /dev/null' sh "$BIG"; }

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
find "$BIG" -type f -printf '%s %T@\n' > /dev/null # both start from the same caches
one=() big=() finds=() daemon=()
for _ in $(seq 1 "$RUNS"); do
    one+=("$(scan_run "$ONE")")
    big+=("$(scan_run "$BIG")")
    finds+=("$(find_run)")
done
ONE_MEDIAN=$(printf '%s\n' "${one[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
for t in "${big[@]}"; do
    daemon+=("$(awk -v t="$t" -v o="$ONE_MEDIAN" 'BEGIN { printf "%.4f", t - o }')")
done
echo "tree: $FILES files in $FOLDERS folders; cores $BENCH_PINNED; load before: $LOAD_BEFORE"
summary "daemon, one file" "${one[@]}"
summary "daemon, less one file" "${daemon[@]}"
summary "find -printf" "${finds[@]}"
summary "ratio (pairs)" $(ratios "${daemon[@]}" -- "${finds[@]}")
echo "goal: ratio at most 1.3; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
